// The slideshow's outside text: the encoder's progress and error lines and the custom frame size a
// user types. Frame counts read from a line go into the progress text; a frame size that reads is
// even and at least 2 x 2.

#include "fuzzsupport.h"

#include "core/probereport.h"
#include "core/slideshowrules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qm;
    fuzz::Input in(data, size);
    const int pictures = in.byte() * 97;
    const QStringList lines = splitReportLines(QString::fromUtf8(in.rest()));
    for (const QString &line : lines) {
        if (const std::optional<QString> frames = slideshow::framesOfLine(line))
            slideshow::jobProgressLine(*frames, pictures, QStringLiteral("1.0"));
        if (const std::optional<slideshow::FrameSize> frame = slideshow::parseFrameSize(line)) {
            QM_FUZZ_CHECK(frame->width >= 2 && frame->height >= 2);
            QM_FUZZ_CHECK(frame->width % 2 == 0 && frame->height % 2 == 0);
        }
    }
    for (const bool exists : {false, true}) {
        const slideshow::SlideshowResult result = slideshow::judgeResult(exists, pictures, lines);
        QM_FUZZ_CHECK(result.ok || !result.reason.isEmpty());
        slideshow::ResultFacts facts;
        facts.outputFile = QStringLiteral("/out/show.avi");
        facts.skipped = pictures % 3;
        slideshow::resultLine(facts, result);
    }
    return 0;
}
