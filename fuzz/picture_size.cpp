// Picture headers (JPEG, PNG, GIF, BMP) as the slideshow lists them: a damaged or hostile header
// gives no size or a size within the limits, and reading a file gives the same as reading its bytes.

#include "fuzzsupport.h"

#include "core/slideshowrules.h"
#include "platform/picturesize.h"

#include <QBuffer>
#include <QFile>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qm::fuzz::privateFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qm;
    QByteArray bytes = fuzz::bytesOf(data, size);
    QBuffer buffer(&bytes);
    QM_FUZZ_CHECK(buffer.open(QIODevice::ReadOnly));
    const std::optional<QSize> fromBytes = pictureSize(buffer);
    if (fromBytes) {
        QM_FUZZ_CHECK(fromBytes->width() > 0 && fromBytes->height() > 0);
        QM_FUZZ_CHECK(fromBytes->width() <= 1000000 && fromBytes->height() <= 1000000);
        // The slideshow makes an even frame size of it.
        const slideshow::FrameSize even = slideshow::evenFrameSize(fromBytes->width(), fromBytes->height());
        QM_FUZZ_CHECK(even.width % 2 == 0 && even.height % 2 == 0);
    }

    const QString path = fuzz::privateFolder() + QStringLiteral("/picture");
    {
        QFile file(path);
        QM_FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QM_FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    QM_FUZZ_CHECK(pictureSize(path) == fromBytes);
    return 0;
}
