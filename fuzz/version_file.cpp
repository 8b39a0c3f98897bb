// The update check's version file comes from the network: any bytes give a version number and at
// most the file's lines as release notes, or are refused.

#include "fuzzsupport.h"

#include "core/versionfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qm;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const VersionFile file = readVersionFile(bytes);
    QM_FUZZ_CHECK(file.newerVersion >= 0);
    QM_FUZZ_CHECK(file.releaseNotes.size() <= bytes.count('\n') + bytes.count('\r') + 1);
    if (updateAvailable(1, file.newerVersion))
        QM_FUZZ_CHECK(!newerVersionText(1, file.newerVersion).isEmpty());
    versionFileAddress(QString::fromUtf8(bytes));
    return 0;
}
