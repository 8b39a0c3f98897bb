/*
 * Joins the ticked MP3 files into a new file, or prepares from them the sound that later
 * conversions add. Both click handlers gather paths and make their refusals on the main thread,
 * then hand joinMp3Files() to a background worker; its result comes back to joinDone() or
 * applyDone(), which clean up, report and emit the end signal. The worker gets copies of what it
 * needs and touches no member. The two operations share m_busy, so one excludes the other. An
 * empty error string means success throughout.
 */
#include "operations/mp3join.h"

#include "core/addsoundrules.h"
#include "core/conversionresults.h"
#include "core/mp3frames.h"
#include "core/pathrules.h"
#include "core/soundjoincheck.h"
#include "operations/audiohost.h"
#include "operations/backgroundwork.h"
#include "operations/conversionhost.h"
#include "operations/conversionrun.h"
#include "operations/outputprobe.h"
#include "operations/outputroom.h"
#include "platform/files.h"
#include "platform/workjournalfile.h"
#include "runner/childlauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace qm
{

namespace
{

QString openError(const QString &path, const QFile &file)
{
    return QStringLiteral("Cannot open ") + path + QStringLiteral(": ") + file.errorString();
}

// A write that failed, in the user's words when the disk is full.
QString mp3WriteError(const QString &output, const QFile &file)
{
    const QString said = file.errorString();
    // The system's message is passed as if it were a tool's output line. Only the disk-full answer
    // is used; for other errors the path and the system's own words say more.
    const QString full = conv::writeFailure({said});
    return full == conv::kDiskFullReason
               ? full
               : QStringLiteral("Cannot write ") + output + QStringLiteral(": ") + said;
}

// Copies one file byte for byte.
QString copyWhole(const QString &input, const QString &output)
{
    QFile in(input);
    if (!in.open(QIODevice::ReadOnly))
        return openError(input, in);
    QFile out(output);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("Cannot write ") + output + QStringLiteral(": ") + out.errorString();
    // 1 << 20 is 1048576 bytes, so memory use does not grow with the file: 2.5 MiB are copied in
    // three reads.
    constexpr qint64 kChunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray bytes = in.read(kChunk);
        // An empty read can mean the end or a failure, and only error() tells which. Without this
        // test a read error could pass for a finished copy.
        if (bytes.isEmpty() && in.error() != QFileDevice::NoError)
            return QStringLiteral("Cannot read ") + input + QStringLiteral(": ") + in.errorString();
        // A short write counts as a failure too, not only the -1 of a refused one.
        if (out.write(bytes) != bytes.size())
            return mp3WriteError(output, out);
    }
    // QFile buffers its writes, so a full disk may show only when the buffer is flushed or the
    // file closed. Both are checked before the copy counts as written.
    if (!out.flush())
        return mp3WriteError(output, out);
    out.close();
    return out.error() == QFileDevice::NoError ? QString() : mp3WriteError(output, out);
}

// Runs the join's ffmpeg and waits for it; the reason when it made no file.
QString runJoinTool(const Command &command, const QString &output)
{
    // Blocks the calling thread until ffmpeg ends, which is why the click handlers go through a
    // worker.
    const LaunchEnd tool = runToEnd(command);
    if (!tool.started)
        return QStringLiteral("ffmpeg could not be started: ") + tool.startError;
    const QStringList text = QString::fromLocal8Bit(tool.output).split(QLatin1Char('\n'));
    // A disk that filled is said as such, whatever the tool's exit.
    if (const QString notWritten = conv::writeFailure(text); !notWritten.isEmpty())
        return notWritten;
    // A good exit is not enough: a file that is missing, empty or a single byte long counts as not
    // joined.
    if (!tool.succeeded() || QFileInfo(output).size() < 2)
        return QStringLiteral("The MP3 files could not be joined: ") + conv::failureReason(text);
    return {};
}

// Seconds of sound a decoder gets out of the file (-1 when none).
double decodedMp3Seconds(const QString &ffmpeg, const QString &path)
{
    // 600000 ms, ten minutes for each file decoded, not for the whole check.
    constexpr int kDecodeTimeoutMs = 10 * 60 * 1000;
    return check::decodedSeconds(runProbeTool(check::decodedLengthCommand(ffmpeg, path), kDecodeTimeoutMs));
}

// The written file against its inputs: as long as they are together and decodable to its end.
QString checkJoinedMp3(const QStringList &inputs, const QString &output, const mp3::JoinFormat &format,
                       const QString &toolFolder)
{
    // Decodes each input and then the output in turn, so the check takes about as long as decoding
    // all the sound twice. The frame length goes along as the measure for small differences at the
    // seams: a frame of 1152 samples at 44100 Hz lasts about 26 ms.
    const QString ffmpeg = ffmpegProgram(toolFolder);
    QList<double> each;
    for (const QString &input : inputs)
        each << decodedMp3Seconds(ffmpeg, input);
    return check::judgeJoinedSound(each, decodedMp3Seconds(ffmpeg, output), check::frameSeconds(format));
}

} // namespace

// The reader fetches just the ranges it is asked for, so a large file is not loaded whole. A
// failed seek gives empty bytes. The callback refers to the local file object and is valid only
// during this call.
mp3::Mp3Layout mp3LayoutOfFile(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return mp3::readMp3Layout(
        [&in](qint64 offset, qint64 length) { return in.seek(offset) ? in.read(length) : QByteArray(); }, in.size());
}

// Expects at least one input; both click handlers deal with an empty selection before coming here.
// Blocks until the file is written and checked, and leaves a failed output in place for joinDone()
// or applyDone() to remove.
Mp3JoinResult joinMp3Files(const QStringList &inputs, const QString &output, const QString &toolFolder)
{
    Mp3JoinResult r;
    QList<mp3::Mp3Layout> layouts;
    // A single file is copied without first being tested for MPEG audio; the decode check below
    // judges the copy. Its layout is still needed for the format passed to that check.
    if (inputs.size() == 1) {
        r.error = copyWhole(inputs.first(), output);
        layouts << mp3LayoutOfFile(inputs.first());
    } else {
        for (const QString &input : inputs) {
            // Opened here only to get the reason for a failure: mp3LayoutOfFile() returns the same
            // empty layout for an unreadable file as for one without audio. Any bad input returns
            // before ffmpeg is started.
            if (QFile in(input); !in.open(QIODevice::ReadOnly)) {
                r.error = openError(input, in);
                return r;
            }
            layouts << mp3LayoutOfFile(input);
            if (!layouts.last().audio) {
                r.error = namePart(input) + QStringLiteral(" is not an MP3 file (no MPEG audio found)");
                return r;
            }
        }
        r.error = runJoinTool(mp3::mp3JoinCommand(ToolPaths{toolFolder}, inputs, mp3::joinFormat(layouts), output),
                              output);
    }
    // Runs only after a successful write, so an earlier and more exact reason is not overwritten.
    if (r.error.isEmpty())
        r.error = checkJoinedMp3(inputs, output, mp3::joinFormat(layouts), toolFolder);
    if (r.error.isEmpty())
        r.bytes = QFileInfo(output).size();
    return r;
}

Mp3JoinRun::Mp3JoinRun(ConversionWindow &window, AudioWindow &audioWindow, ConversionRun &run,
                       QString toolFolder, QObject *parent)
    : QObject(parent), m_window(window), m_audio(audioWindow), m_run(run), m_toolFolder(std::move(toolFolder))
{
}

// Folder and caption are joined as plain text, so addAudioFolder has to end with a separator.
QStringList Mp3JoinRun::tickedFiles() const
{
    const AudioInputs a = m_audio.audioInputs();
    QStringList out;
    for (const QString &caption : a.tickedAddAudio)
        out << a.addAudioFolder + caption;
    return out;
}

// True means the message has been shown and the caller should just return.
bool Mp3JoinRun::refuseWhileBusy()
{
    if (!m_busy)
        return false;
    m_window.showMessage(
        QStringLiteral("MP3 files are still being joined: please wait until they are done."));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Join MP3 File In List

void Mp3JoinRun::btnJoinMp3FileClick()
{
    const AudioInputs a = m_audio.audioInputs();
    if (a.addAudioRows == 0) {
        m_window.showMessage(kNoMp3InListMessage);
        return;
    }
    if (refuseWhileBusy())
        return;
    const QStringList files = tickedFiles();
    if (files.isEmpty()) {
        m_window.showMessage(kCheckMp3Message);
        return;
    }
    // Falls back to the audio save folder when the join folder is not there. The file name is
    // appended directly, so either path must end with a separator.
    const QString folder = QFileInfo(a.joinAudioFolder).isDir() ? a.joinAudioFolder : a.audioSaveFolder;
    // The name is taken as it is chosen: a second join (this window, another program) gets the next.
    QString claimError;
    const ClaimedFile claim = claimFreeName(folder + QStringLiteral("Joined.mp3"), false, false, &claimError);
    // Without a claim the name serves only for the row and the error text; nothing is written to
    // it.
    const QString output = claim.claimed() ? claim.path : nextFreeName(folder + QStringLiteral("Joined.mp3"));
    m_run.raiseRunId();
    const int id = m_run.runId();
    // Added before the claim is judged, so that joinDone() has a row to write the failure into.
    m_window.addRow(output, id, true);
    if (!claim.claimed()) {
        Mp3JoinResult failed;
        failed.error = QStringLiteral("Cannot write ") + output + QStringLiteral(": ") + claimError;
        joinDone({}, id, failed);
        return;
    }
    // A join that cannot fit is refused before anything is written.
    QList<mp3::Mp3Layout> layouts;
    // Read on the main thread for the size estimate only; the worker reads the layouts again. A
    // file without MPEG audio is not refused here but named by joinMp3Files().
    for (const QString &path : files)
        layouts << mp3LayoutOfFile(path);
    if (const QString noRoom =
            outputRoomRefusal(folder, mp3::estimateMp3JoinBytes(layouts, mp3::joinFormat(layouts)));
        !noRoom.isEmpty()) {
        Mp3JoinResult failed;
        failed.error = noRoom;
        // The claim is passed on so that the empty file created under the chosen name is released.
        joinDone(claim, id, failed);
        return;
    }
    journal::Entry unfinished;
    unfinished.what = QStringLiteral("join of %1 MP3 files").arg(files.size());
    unfinished.outputs << output;
    unfinished.claims << journal::Claim{claim.path, claim.device, claim.inode};
    recordUnfinished(this, unfinished);
    for (const QString &path : files)
        m_window.logInfo(QStringLiteral("mp3 file Index: ") + path.trimmed());
    RowUpdate r;
    r.runId = id;
    r.remaining = QStringLiteral("Joining...");
    r.keepBar = true;
    r.fullPath = output;
    r.outputInfo = QStringLiteral("Joining %1 MP3 files...").arg(files.size());
    m_window.updateRow(r);
    // Set after the last early exit and lowered in joinDone(), which the worker's result reaches
    // whether the join worked or not.
    m_busy = true;
    runInBackground<Mp3JoinResult>(
        this, [files, output, tools = m_toolFolder] { return joinMp3Files(files, output, tools); },
        [this, claim, id](const Mp3JoinResult &result) { joinDone(claim, id, result); });
}

// Ends a join that got no name, one that would not fit and one that ran. Only the last had raised
// m_busy; lowering it for the others is harmless, as they got past refuseWhileBusy().
void Mp3JoinRun::joinDone(const ClaimedFile &claim, int runId, const Mp3JoinResult &result)
{
    m_busy = false;
    const QString output = claim.path;
    m_lastError = result.error;
    RowUpdate r;
    r.runId = runId;
    r.keepBar = true;
    if (result.error.isEmpty()) {
        r.fullPath = output;
        r.size = QFileInfo(output).size();
        r.outputInfo = kJoinedDoneText;
    } else {
        // What the join left under its claimed name is only its own; a file put there since stays.
        releaseClaim(claim);
        r.remaining = conv::kFailedWord;
        r.progressText = QStringLiteral("0%");
        r.keepBar = false;
        r.outputInfo = QStringLiteral("MP3 join failed: ") + result.error;
        m_window.logInfo(r.outputInfo);
    }
    m_window.updateRow(r);
    // Forgotten only after a failed output has been released, so the entry stands for as long as
    // there may be something to clean up.
    forgetUnfinished(this);
    emit joinFinished(output, result.error.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Apply

void Mp3JoinRun::btnAddAudioClick()
{
    const AudioInputs a = m_audio.audioInputs();
    if (a.addAudioRows == 0) {
        m_window.showMessage(kNoMp3InListMessage);
        emit applyFinished(false);
        return;
    }
    if (refuseWhileBusy())
        return;
    const QString soundFile = a.joinAudioFolder + addsound::kAddSoundName;
    // The part file is created in this folder, which may not exist yet.
    QDir().mkpath(a.joinAudioFolder);
    const QStringList files = tickedFiles();
    for (const QString &path : files)
        m_window.logInfo(path);
    if (files.isEmpty()) {
        // Nothing ticked: the add-sound file made before (a clicked row) is used as it is.
        if (!QFileInfo::exists(soundFile)) {
            m_window.showMessage(kCheckMp3Message);
            emit applyFinished(false);
            return;
        }
        // No part file and a count of 0: with no error, applyDone() goes straight to switching the
        // existing sound on.
        applyDone(soundFile, QString(), 0, {});
        return;
    }
    if (files.size() > 1)
        for (const QString &path : files)
            m_window.logInfo(QStringLiteral("mp3 file Index: ") + path.trimmed());
    // Written beside the add-sound file and renamed over it, so a failed copy leaves the old one.
    const QString part = soundFile + QStringLiteral(".apply-part");
    // Only the part file is listed as unfinished. The add-sound file may be an earlier good one
    // and must not be treated as a leftover.
    journal::Entry pieces;
    pieces.pieces << part;
    recordUnfinished(this, pieces);
    m_busy = true;
    runInBackground<Mp3JoinResult>(
        this,
        [files, part, soundFile, tools = m_toolFolder] {
            Mp3JoinResult r = joinMp3Files(files, part, tools);
            // Renamed only after the join and its check succeeded, so a rejected file never takes
            // the old one's place. std::rename() replaces an existing target, which
            // QFile::rename() refuses to do.
            if (r.error.isEmpty() && std::rename(QFile::encodeName(part).constData(),
                                                 QFile::encodeName(soundFile).constData()) != 0)
                r.error = QStringLiteral("Cannot replace ") + soundFile;
            return r;
        },
        [this, soundFile, part, n = int(files.size())](const Mp3JoinResult &r) {
            applyDone(soundFile, part, n, r);
        });
}

// A failure removes the part file, also when only the rename failed, and leaves the window's
// add-sound setting alone. The flag is lowered before applyFinished, so a receiver can already
// start the next operation.
void Mp3JoinRun::applyDone(const QString &soundFile, const QString &part, int fileCount,
                           const Mp3JoinResult &result)
{
    m_busy = false;
    forgetUnfinished(this);
    if (!result.error.isEmpty()) {
        QFile::remove(part);
        const QString text = QStringLiteral("The sound to add could not be prepared: ") + result.error;
        m_window.logInfo(text);
        m_window.showMessage(text);
        emit applyFinished(false);
        return;
    }
    if (fileCount == 1)
        m_window.logInfo(soundFile);
    m_audio.setAddSoundFile(soundFile);
    m_audio.showVideoSource();
    m_window.logInfo(QStringLiteral("AddAudio is on: ") + soundFile);
    emit applyFinished(true);
}

} // namespace qm
