/*
 * Builds the command that puts a new sound into a converted video and turns the outcome into run
 * rows. usesMkvmerge() picks the tool by the output's extension, and addSoundCommand() has it
 * write to tempPath, not over the video. judgeSound() then decides from a SoundEnd whether that
 * file may replace the video, and its reason can feed soundFailedRow(). The functions keep no
 * state: file sizes, stream findings and the replacement itself are the caller's part.
 */
#include "core/addsoundrules.h"

#include "core/audiocommands.h"
#include "core/conversionresults.h"
#include "core/textrules.h"

namespace qm::addsound
{

bool usesMkvmerge(const QString &outputExtension)
{
    return patternMatch(QStringLiteral("(?i).avi|.mp4|.mkv|.vob|.mpg|mpeg"), outputExtension);
}

QString mencoderAudioOption(const QString &outputExtension)
{
    if (patternMatch(QStringLiteral("(?i).asf|.wmv"), outputExtension))
        return QStringLiteral(" -oac mp3lame ");
    // FLV's audio tags have no 48 kHz setting, so the sound is resampled to 44.1 kHz.
    if (patternMatch(QStringLiteral("(?i).flv"), outputExtension))
        return QStringLiteral(" -srate 44100 -oac mp3lame ");
    return {};
}

Command addSoundCommand(const ToolPaths &tools, const QString &outputExtension, const QString &outputPath,
                        const QString &soundFile, const QString &tempPath, int soundLeadMs)
{
    if (usesMkvmerge(outputExtension)) {
        Command c = tools.mkvmerge();
        // mkvmerge applies such an option to the file named after it: -A must stand before the
        // video and --sync before the sound. A lead of 25 ms gives 0:-25, which moves track 0
        // earlier by 25 ms.
        c.arg(QStringLiteral("-A")).path(outputPath);
        // The sound file's only track is track 0.
        if (soundLeadMs > 0)
            c.arg(QStringLiteral("--sync")).arg(QStringLiteral("0:-%1").arg(soundLeadMs));
        c.path(soundFile).arg(QStringLiteral("-o")).path(tempPath);
        return c;
    }
    Command c = tools.mencoder31950();
    c.options(mencoderAudioOption(outputExtension));
    // With -ovc copy the picture is taken over without being encoded again.
    c.options(QStringLiteral(" -ovc copy -forceidx "))
        .path(outputPath)
        .arg(QStringLiteral("-o"))
        .path(tempPath);
    if (!soundFile.isEmpty())
        c.arg(QStringLiteral("-audiofile")).path(soundFile);
    return c;
}

// The first test that fails gives the reason, so the order matters: a canceled job is not blamed
// on the half-written file it left, and an error line refuses the file whatever its size. replace
// is set only when no test objects.
SoundVerdict judgeSound(const SoundEnd &end)
{
    SoundVerdict v;
    if (!end.started)
        v.reason = end.startProblem;
    else if (end.canceled)
        v.reason = conv::kCanceledReason;
    else if (const QString error = audio::toolErrorLine(end.jobText); !error.isEmpty())
        v.reason = error;
    else if (end.tempSize < 2)
        v.reason = QStringLiteral("The sound tool wrote no file: ") + conv::failureReason(end.jobText);
    else if (!end.tempHasVideo || !end.tempHasAudio)
        v.reason = end.tempHasVideo ? QStringLiteral("The sound tool's file holds no sound")
                                    : QStringLiteral("The sound tool's file holds no picture");
    else
        v.replace = true;
    return v;
}

// With 3 subtitle tracks in the video and 1 in the temporary file, the info text ends by saying
// that 1 of the 3 was kept; equal counts add nothing.
RowUpdate soundDoneRow(const SoundEnd &end, qint64 outputSize)
{
    RowUpdate r;
    r.runId = end.runId;
    r.remaining = conv::kDoneWord;
    r.progressText = QStringLiteral("100%");
    r.keepBar = false;
    r.fullPath = end.outputPath;
    r.moveBar = true;
    r.percent = 100;
    r.size = outputSize;
    r.outputInfo = QStringLiteral("Completed [") + end.clipRuntimeText + QStringLiteral("] - Frame size: ") +
                   end.frameSizeText + QStringLiteral(" - DoubleClick on the filename to view");
    // The replacement copies the picture and the new sound; what it could not carry over of the
    // video's subtitle tracks (MP4 text subtitles do not pass mkvmerge) is said, not dropped quietly.
    if (end.tempSubtitles < end.videoSubtitles)
        r.outputInfo += QStringLiteral(" - subtitles not kept: the sound replacement kept %1 of the video's %2 "
                                       "subtitle tracks")
                            .arg(end.tempSubtitles)
                            .arg(end.videoSubtitles);
    r.elapsed = end.elapsed;
    return r;
}

RowUpdate soundFailedRow(const SoundEnd &end, const QString &reason)
{
    RowUpdate r;
    r.runId = end.runId;
    r.remaining = conv::kFailedWord;
    r.progressText = QStringLiteral("0%");
    r.keepBar = false;
    // The video is still there: the row keeps its path, so a double click plays it.
    r.fullPath = end.outputPath;
    r.moveBar = true;
    r.percent = 100;
    r.size = 1;
    r.outputInfo = kSoundFailedText + QStringLiteral(" [") + reason +
                   QStringLiteral("] - The video without the new sound is kept at ") + end.outputPath;
    r.elapsed = end.elapsed;
    return r;
}

// The row stays at 99% with keepBar set while the temporary file grows; the 100% text is left to
// soundDoneRow().
RowUpdate soundMonitorRow(int runId, qint64 tempSize, const QString &elapsed)
{
    RowUpdate r;
    r.runId = runId;
    r.remaining = QStringLiteral("Finalizing...");
    r.progressText = QStringLiteral("99%");
    r.keepBar = true;
    r.moveBar = true;
    r.percent = 99;
    r.size = tempSize;
    r.outputInfo = QStringLiteral("Checking for audio, please wait...!");
    r.elapsed = elapsed;
    return r;
}

} // namespace qm::addsound
