/*
 * Turns the window's inputs into the decisions of a conversion run and the wording that goes with
 * them. It works from its arguments alone: no state is kept here and no tool is started. Two
 * functions share the check of a partial range: rangeOutsideClip answers for a start at or past
 * the clip's end, clampRangeToClip for a start inside the clip whose length runs over it. runKind
 * chooses between one job, a trim and segments, using the threshold and the join rule, and
 * singleCommand assembles the one-job command.
 */
#include "core/conversionrules.h"

#include "core/sizetext.h"
#include "core/splitplan.h"
#include "core/textrules.h"
#include "core/timerules.h"

#include <algorithm>

namespace qm::conv {

bool isReservedRowId(int id)
{
    // The base is exclusive and the end inclusive: kRowBase itself is no part's row, kRowBase +
    // kMaxParts is the last one.
    return id == kMessageRowId || (id > split::kRowBase && id <= split::kRowBase + split::kMaxParts);
}

int nextRunId(int id)
{
    int next = id + 1;
    // A loop rather than one extra step, because the part rows lie side by side: after 100 comes
    // 102, but after 200 the counter has to pass 201 to 212 and gives 213.
    while (isReservedRowId(next))
        ++next;
    return next;
}

bool lacksFreeSpace(qint64 freeBytes, qint64 clipSize)
{
    // The first test lets an unknown amount (-1) through, which would otherwise compare as smaller
    // than the clip and stop the run. Free space equal to the clip's size is enough.
    return freeBytes >= 0 && freeBytes < clipSize;
}

QString freeSpaceMessage(const QString &driveText, qint64 clipSize)
{
    return QStringLiteral("The current availabe freespace on this drive (") + driveText +
           QStringLiteral(") is less than the source filesize [") + sizeText(clipSize) + QStringLiteral("]") +
           QLatin1Char('\n') + QStringLiteral("Please free up some space before processing.");
}

qint64 clockSpan(const QString &start, const QString &end)
{
    const std::optional<qint64> s = tryTimeSeconds(start);
    const std::optional<qint64> e = tryTimeSeconds(end);
    if (!s || !e)
        return 0;
    const qint64 span = *e - *s;
    // Drops a span of one second as well as equal or reversed times: 10 s to 11 s gives 0, 10 s to
    // 12 s gives 2. The caller cannot tell these cases from an unreadable time.
    return span >= 2 ? span : 0;
}

QString notAvailableMessage(int operation)
{
    switch (operation) {
    case Split:
        return QStringLiteral("Splitting into parts is not available in this version yet.");
    case Join:
        return QStringLiteral("Joining is not available in this version yet.");
    case AudioExtract:
        return QStringLiteral("Audio extraction is not available in this version yet.");
    case AudioConvert:
        return QStringLiteral("Audio conversion is not available in this version yet.");
    default:
        return QStringLiteral("This operation is not available in this version yet.");
    }
}

QString saveFolderMissingMessage(const QString &folder)
{
    return QStringLiteral("The save folder \"") + folder +
           QStringLiteral("\" does not exist. Please choose another save folder.");
}

QString saveFolderNotWritableMessage(const QString &folder)
{
    return QStringLiteral("The save folder \"") + folder +
           QStringLiteral("\" cannot be written to (Permission denied). Please choose another save folder.");
}

QString outputExtensionOf(const QString &convertType)
{
    return convertType.size() < 2 ? QStringLiteral(".avi") : convertType;
}

qint64 runSeconds(const ConversionInputs &in)
{
    // The other operations take the partial seconds whatever in.partial says. This is the reverse
    // of the test in namesAsConvert, so the length and the name suffix have to change together.
    if (in.operation != Convert || in.partial)
        return in.partialValues.partialSeconds;
    return in.clip.durationSeconds;
}

bool namesAsConvert(const ConversionInputs &in)
{
    return in.operation == Convert && !in.partial;
}

QString outputBase(const QString &saveFolder, const QString &clipFileName, bool convertAll,
                   const QString &outputExtension)
{
    // Only the last dot starts the extension: "a.b.mkv" gives "a.b". A dot at position 0 does not
    // count, so ".clip" stays whole instead of leaving an empty name.
    const int dot = clipFileName.lastIndexOf(QLatin1Char('.'));
    const QString name = dot > 0 ? clipFileName.left(dot) : clipFileName;
    // The folder is joined as it stands, so it has to end with '/' already.
    return saveFolder + name + (convertAll ? QStringLiteral("-Convert") : QStringLiteral("-Partial")) +
           outputExtension;
}

bool hasCustomSettings(const QString &volumeText, const QString &sharpnessText, const QString &framePreset)
{
    // An empty text counts as unchanged, so a control that holds no text does not bring up the
    // custom caption.
    const bool volume = !volumeText.isEmpty() && !volumeText.contains(QLatin1String("No gain"));
    const bool sharpness = !sharpnessText.isEmpty() && !sharpnessText.contains(QLatin1String("N/A"));
    const bool frame = !framePreset.isEmpty() && !framePreset.contains(QLatin1String("Same as"));
    return volume || sharpness || frame;
}

QString runTimeMessage(const QString &sizeFavor, const QString &outputExtension, bool customSettings)
{
    QString message = customSettings ? QStringLiteral("Run time message - Some Custom Settings Applied")
                                     : QStringLiteral("Run time message");
    if (patternMatch(QStringLiteral("(?i)lossless"), sizeFavor))
        message = QStringLiteral("WARNING: Lossless encoding is extremely slow for this build !");
    // Each test overwrites the message, so the order sets the rank: this one has to stay after the
    // lossless test for the .webm warning to win.
    if (patternMatch(QStringLiteral("(?i).webm"), outputExtension))
        message = QStringLiteral("WARNING: webm encoding is extremely slow for this build !");
    return message;
}

QString pendingInfoText(const QString &runDurationText, const QString &frameSizeText, const QString &volumeText,
                        const QString &sharpnessText)
{
    QString info = QStringLiteral("Duration: [") + runDurationText + QStringLiteral("] ") + QStringLiteral("Frame: ") +
                   frameSizeText + QLatin1Char(' ');
    if (!volumeText.contains(QLatin1String("No gain")))
        info += QStringLiteral("[Vol Boost: ") + volumeText + QStringLiteral("] ");
    if (!sharpnessText.contains(QLatin1String("N/A")))
        info += QStringLiteral("[Sharpness: ") + sharpnessText + QStringLiteral("] ");
    return info;
}

qint64 multiCoreThreshold(bool testMode)
{
    return testMode ? 55 : 68;
}

bool segmentsJoinWhole(const QString &outputExtension)
{
    // The whole text is compared, dot included and letter case ignored, so ".WMV" is kept to one
    // job too.
    return outputExtension.compare(QLatin1String(".wmv"), Qt::CaseInsensitive) != 0 &&
           outputExtension.compare(QLatin1String(".asf"), Qt::CaseInsensitive) != 0;
}

RunKind runKind(int chosenCoreCount, const QString &sourceExtension, const QString &outputExtension,
                qint64 durationSeconds, bool testMode)
{
    // Tested first, so with one core a clip going to its own type is still converted and not
    // trimmed.
    if (chosenCoreCount <= 1)
        return RunKind::Single;
    // Comes before the length test, so even a 10 s clip is trimmed when the types are equal.
    // ".MP4" to ".mp4" is not equal and goes on to the tests below.
    if (sourceExtension == outputExtension)
        return RunKind::Trim;
    // The threshold itself already splits: outside test mode 67 s runs as one job and 68 s as
    // segments.
    if (durationSeconds < multiCoreThreshold(testMode) || !segmentsJoinWhole(outputExtension))
        return RunKind::Single;
    return RunKind::MultiCore;
}

QString oneJobTypeLog(const QString &outputExtension)
{
    return QStringLiteral("Segments of ") + outputExtension +
           QStringLiteral(" cannot be joined with every picture.  Will run convert as one job.");
}

QString oneJobTypeNote(const QString &outputExtension)
{
    return QStringLiteral(" - Runs as one job: segments of ") + outputExtension +
           QStringLiteral(" cannot be joined with every picture");
}

QString shortClipLog(qint64 seconds, qint64 threshold)
{
    return QStringLiteral("Input clip ") + integerText(seconds) + QStringLiteral(" < ") + integerText(threshold) +
           QStringLiteral(" secs.  Will run Partial convert in one thread only.");
}

QString multiCoreLog(qint64 seconds, qint64 threshold)
{
    return QStringLiteral("Input clip ") + integerText(seconds) + QStringLiteral(" > ") + integerText(threshold) +
           QStringLiteral(" secs");
}

QString tooShortToSplitNote(qint64 seconds, qint64 threshold)
{
    return QStringLiteral(" - Too short to split over several cores (") + integerText(seconds) +
           QStringLiteral(" s, under ") + integerText(threshold) + QStringLiteral(" s): runs as one job");
}

QString rangeClampedMessage(const QString &endText, const QString &clipDurationText)
{
    return QStringLiteral("The end time ") + endText + QStringLiteral(" is past the end of the clip (") +
           clipDurationText + QStringLiteral("): the part runs to the clip's end.");
}

std::optional<ConversionInputs> clampRangeToClip(const ConversionInputs &in)
{
    if (in.operation != Convert || !in.partial || in.clip.durationSeconds <= 0)
        return std::nullopt;
    const std::optional<qint64> start = tryTimeSeconds(in.startText);
    // A start at or past the end is left to rangeOutsideClip. Past this line at least one second
    // fits.
    if (!start || *start >= in.clip.durationSeconds)
        return std::nullopt;
    // For a 100 s clip with the start at 90 s and 20 s asked for, fits is 10 and the range is cut
    // to 10 s. Asking for 10 s or less changes nothing.
    const qint64 fits = in.clip.durationSeconds - *start;
    if (in.partialValues.partialSeconds <= fits)
        return std::nullopt;
    ConversionInputs out = in;
    // These three values describe the same range and have to change together, or the planned
    // seconds and the shown runtime would differ from what ffmpeg is told to convert.
    out.partialValues.partialSeconds = fits;
    out.partialValues.clipRuntimeText = timeText(fits);
    out.partialValues.partialClipOption =
        QStringLiteral(" -ss ") + in.startText + QStringLiteral(" -t ") + QString::number(fits) + QLatin1Char(' ');
    return out;
}

Command singleCommand(const ToolPaths &tools, bool partialConvert, const QString &partialClipOption,
                      const QString &clipPath, const QString &conversionOptions, const QString &outputPath,
                      int encoderThreads)
{
    Command c = tools.ffmpegThreadsHead();
    // Has to come before "-i": there ffmpeg applies -ss and -t to the input and seeks to the
    // start, while after it they would act on the output.
    if (partialConvert)
        c.options(partialClipOption).options(QStringLiteral(" -async 1 "));
    c.options(QStringLiteral(" -i ")).path(clipPath);
    c.options(conversionOptions);
    // Placed after the input, so ffmpeg applies the count to the output's encoder; before "-i" it
    // would set the decoder's threads.
    if (encoderThreads > 0)
        c.unshown(QStringLiteral("-threads ") + QString::number(encoderThreads));
    // Without "-y" ffmpeg asks before it overwrites an existing file.
    c.options(QStringLiteral(" -y ")).path(outputPath);
    return c;
}

int usableCoresOf(const ConversionInputs &in)
{
    return std::max(1, in.usableCores > 0 ? in.usableCores : in.coreCount);
}

int singleJobEncoderThreads(const ConversionInputs &in)
{
    const int usable = usableCoresOf(in);
    const int seen = in.affinityCores > 0 ? in.affinityCores : usable;
    // With 4 usable cores of 16 seen the result is 4; with 16 of 16 it is 0. An affinity of 0
    // makes both numbers equal and so also gives 0.
    return usable < seen ? usable : 0;
}

std::optional<QString> rangeOutsideClip(const ConversionInputs &in)
{
    if (in.operation != Convert || !in.partial)
        return std::nullopt;
    const std::optional<qint64> start = tryTimeSeconds(in.startText);
    // A start equal to the duration is already outside: in a 60 s clip 59 s passes and 60 s is
    // refused. A start that is no clock time is not reported here.
    if (!start || *start < in.clip.durationSeconds)
        return std::nullopt;
    return QStringLiteral("The start time ") + timeText(*start) + QStringLiteral(" is past the end of the clip (") +
           in.clip.durationText + QStringLiteral("). Please check your Time set.");
}

}  // namespace qm::conv
