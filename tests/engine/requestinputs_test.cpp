// A conversion asked for by the window (its record of choices, turned into a request) and by the
// command line (a request built from arguments) plans the very same commands, argument for
// argument, and a window's record goes through a request and back unchanged in every choice.

#include "core/conversionplan.h"
#include "core/convertoptions.h"
#include "core/probereport.h"
#include "core/timerules.h"
#include "engine/requestinputs.h"

#include <gtest/gtest.h>

namespace
{

using namespace qm;

ClipFacts clipOf(qint64 seconds)
{
    // Every route to a plan gets these same facts, so a difference between two plans can only come
    // from the choices or the machine. The duration is held as a number and as text made from that
    // number.
    ClipFacts c;
    c.durationSeconds = seconds;
    c.durationText = timeText(seconds);
    c.frameSize = QStringLiteral("1280x720");
    c.audioTracks = 1;
    c.audioChannels = 2;
    return c;
}

// The converter window's record, its texts taken from its lists as the widgets hold them.
struct WindowChoice {
    // The cases below fill this record by position, so the order of the fields matters. The
    // defaults describe the same conversion as a request with only its type set to .mkv.
    QString type = QStringLiteral(".mkv");
    // One list item stands for two settings of a request, quality and file size: the cases pair
    // item 4 with High and Small, and item 14 with Fair and Big.
    int sizeFavorItem = 9; // "Medium   (Average Filesize - Fast)"
    int volume = 0, sharpness = 2, sound = 0;
    QString frame = QStringLiteral("Same as original");
    QString start, end; // partial when set
    int cores = 1;
};

conv::ConversionInputs windowInputs(const WindowChoice &w, const ClipFacts &clip)
{
    conv::ConversionInputs in;
    in.startupDone = true;
    in.hasSelectedClip = true;
    in.clipPath = QStringLiteral("/videos/My Film $1.mp4");
    in.clipFileName = QStringLiteral("My Film $1.mp4");
    in.clipSize = 5'000'000;
    in.saveFolder = QStringLiteral("/videos/out/");
    in.controls.startupDone = true;
    in.controls.selectedClip = in.clipFileName;
    in.controls.convertType = w.type;
    in.controls.sizeFavor = sizeFavorItems().at(w.sizeFavorItem);
    in.controls.volumeIndex = w.volume;
    in.controls.sharpnessIndex = w.sharpness;
    in.controls.soundIndex = w.sound;
    in.controls.framePreset = w.frame;
    in.volumeText = volumeItems().at(w.volume);
    in.sharpnessText = sharpnessItems().at(w.sharpness);
    in.soundText = includeSoundItems().at(w.sound);
    // A start text alone switches the partial clip on, so a case that sets it must set the end
    // too.
    if (!w.start.isEmpty()) {
        in.partial = true;
        in.startText = w.start;
        in.endText = w.end;
        // The partial values take a length, not an end: 00:00:12 to 00:00:40 gives 28 seconds,
        // handed over both as digits and as time text.
        const qint64 seconds = timeSeconds(w.end) - timeSeconds(w.start);
        in.partialValues = partialClipValues(w.start, QString::number(seconds), timeText(seconds));
    }
    in.chosenCoreCount = w.cores;
    // These counts must agree with the MachineCores of the test below, or the two routes would
    // plan for different machines.
    in.coreCount = 4;
    in.usableCores = 4;
    in.affinityCores = 4;
    in.clip = clip;
    return in;
}

// Every command a plan would run.
QList<Command> commandsOf(const conv::ConversionInputs &in)
{
    // A fresh state for each plan, so that nothing carries over from one call to the next.
    ConversionBuilderState state;
    const conv::ConversionPlan plan = conv::planConversion(
        in, conv::RunFolders{QStringLiteral("/opt/qm/tools/"), QStringLiteral("/work/px/")},
        conv::runSeconds(in), state, [](const QString &) { return false; });
    // EXPECT and not ASSERT, because an ASSERT needs a function that returns void.
    EXPECT_TRUE(plan.built) << plan.buildError.toStdString();
    // Six fixed places come first, and a command the plan does not use stays in its place as an
    // empty one. Index i thus means the same step in every list, with the segments from index 6
    // on.
    QList<Command> all{plan.single, plan.trim.trimCommand, plan.trim.indexCommand,
                       plan.join,   plan.soundEncode,      plan.soundMux};
    all << plan.segmentCommands;
    return all;
}

TEST(RequestInputs, TheWindowAndTheCommandLineAskForTheSameCommands)
{
    struct Case {
        const char *name;
        WindowChoice window;
        req::ConvertRequest line; // source, save folder and the machine filled in below
    };
    req::ConvertRequest plain;
    plain.outputType = QStringLiteral(".mkv");
    req::ConvertRequest tuned = plain;
    tuned.outputType = QStringLiteral(".mp4");
    tuned.quality = req::Quality::High;
    tuned.fileSize = req::FileSize::Small;
    tuned.volumeGain = 3;
    tuned.sharpnessPercent = 20;
    tuned.frameSize = QStringLiteral("640x360");
    tuned.sound = req::SoundChoice::None;
    // Start and end in seconds, the same span the window writes as 00:00:12 and 00:00:40.
    tuned.range = {12, 40};
    req::ConvertRequest segments = plain;
    segments.outputType = QStringLiteral(".avi");
    segments.cores = 3;
    req::ConvertRequest trim = plain;
    trim.outputType = QStringLiteral(".mp4");
    trim.cores = 2;
    trim.range = {30, 100};
    req::ConvertRequest device = plain;
    // The window shows this type as "(Device) iPhone"; a request holds the bare name and says in a
    // flag that it is a device.
    device.outputType = QStringLiteral("iPhone");
    device.deviceProfile = true;
    device.quality = req::Quality::Fair;
    device.fileSize = req::FileSize::Big;
    const Case cases[] = {
        {"plain", {}, plain},
        {"tuned", {".mp4", 4, 2, 4, 2, "640x360", "00:00:12", "00:00:40", 1}, tuned},
        {"segments", {".avi", 9, 0, 2, 0, "Same as original", {}, {}, 3}, segments},
        {"trim", {".mp4", 9, 0, 2, 0, "Same as original", "00:00:30", "00:01:40", 2}, trim},
        {"device", {"(Device) iPhone", 14, 0, 2, 0, "Same as original", {}, {}, 1}, device},
    };
    const MachineCores machine{4, 4, 4, false};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ClipFacts clip = clipOf(100);
        const conv::ConversionInputs window = windowInputs(c.window, clip);
        req::ConvertRequest line = c.line;
        line.source = window.clipPath;
        line.saveFolder = window.saveFolder;
        // Compares the requests before any planning, so a choice lost on the way from the window
        // is seen here and not only as a differing argument.
        EXPECT_EQ(convertRequestOf(window), line) << "the window asks for what the command line asks for";
        const QList<Command> direct = commandsOf(window);
        // Three routes are compared: the window's record planned directly, the same record taken
        // through a request and back, and the command line's request.
        const QList<Command> throughRequest =
            commandsOf(conversionInputsOf(convertRequestOf(window), clip, window.clipSize, machine));
        const QList<Command> fromLine = commandsOf(conversionInputsOf(line, clip, window.clipSize, machine));
        // Must stop the case on a mismatch, since the loop indexes one list by the size of the
        // other.
        ASSERT_EQ(direct.size(), fromLine.size());
        for (qsizetype i = 0; i < direct.size(); ++i) {
            EXPECT_EQ(direct.at(i).program(), fromLine.at(i).program()) << i;
            EXPECT_EQ(direct.at(i).arguments(), fromLine.at(i).arguments()) << i;
            EXPECT_EQ(throughRequest.at(i).arguments(), fromLine.at(i).arguments()) << i;
        }
        // Lists of empty commands would also be equal. At least one of the single run (0), the
        // trim (1) or the join (3) must therefore hold a command.
        EXPECT_FALSE(direct.first().isEmpty() && direct.at(1).isEmpty() && direct.at(3).isEmpty())
            << "the plan runs something";
    }
}

} // namespace
