// The commands over the other run classes: split, join, audio, mp3join and slideshow.
#include "cli/clihost.h"
#include "cli/cliprogress.h"
#include "cli/frontend.h"
#include "core/pathrules.h"
#include "core/slideshowrules.h"
#include "core/toolcommands.h"
#include "operations/audiorun.h"
#include "operations/conversionrun.h"
#include "operations/joinclipcheck.h"
#include "operations/joinrun.h"
#include "operations/mp3join.h"
#include "operations/splitrun.h"
#include "platform/folderlister.h"
#include "platform/startupstate.h"
#include "runner/jobtable.h"
#include "operations/imagevideorun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace qm::cli
{

namespace
{

// The join family of a clip type, -1 for a type no join tool takes.
int joinFamilyOf(const QString &extension)
{
    // The extension includes its dot and is compared in lower case, so ".MOV" and ".mov" give the
    // same family.
    const QString e = extension.toLower();
    if (e == QLatin1String(".avi"))
        return join::Avi;
    if (e == QLatin1String(".flv"))
        return join::Flv;
    if (e == QLatin1String(".mkv"))
        return join::Mkv;
    // One family can hold several extensions. join() still compares the extensions themselves, so
    // an .mp4 and a .mov are not joined although both are in this family.
    if (e == QLatin1String(".mp4") || e == QLatin1String(".m4v") || e == QLatin1String(".mov"))
        return join::Mp4;
    if (e == QLatin1String(".mpg") || e == QLatin1String(".mpeg"))
        return join::Mpg;
    if (e == QLatin1String(".wmv") || e == QLatin1String(".asf"))
        return join::Wmv;
    if (e == QLatin1String(".3gp") || e == QLatin1String(".3g2"))
        return join::ThreeGp;
    return -1;
}

// Makes a path absolute against the current folder and removes "." and ".." steps, so "a/../b.mp4"
// and "b.mp4" become the same text. Links are not resolved. Job keys and messages are built from
// this form.
QString absolute(const QString &path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

} // namespace

// Moves a finished file from the name its run gave it to the name asked for, and returns where the
// file really is. Callers must report the returned path: it can be a numbered name, or still the
// old one when the move failed.
QString Frontend::moveToOut(const QString &made, const QString &out)
{
    if (made == out)
        return out;
    // Never over a file: a name taken meanwhile is numbered, as every output is. The rename itself
    // never replaces a file (another run may take the name between the look and the move).
    for (int tries = 0; tries < 100; ++tries) {
        const QString target = nextFreeName(out);
        if (QFile::rename(made, target)) {
            if (target != out)
                error(QStringLiteral("%1 exists: the output is %2").arg(out, target));
            return target;
        }
        // A failed rename with the target now taken means another process won the name, so the
        // loop looks for the next free one. If the target is still free, the failure has another
        // cause and trying again would not help.
        if (!pathTaken(target))
            break;
    }
    // The file is kept under its own name when it could not be moved, so finished work is not
    // lost.
    return made;
}

// Cuts one clip into the parts asked for. A SplitRun living on this stack is hooked into the
// converter's start button for the length of the call, and afterwards each planned part is
// reported on its own.
int Frontend::split()
{
    const QString save = saveFolder();
    if (save.isEmpty())
        return kSomeFailed;
    makeConverter();
    const QString path = absolute(m_req.files.first());
    const std::optional<FileFacts> facts = inputFacts(path);
    if (!facts)
        return exitStatus();
    SplitRun run(*m_host, *m_host, *m_jobs, *m_monitors, ToolPaths{startupState().systemFolder});
    m_run->startSplit = [&run] { return run.btnStartClick(); };
    m_run->splitPendingRows = [&run] { run.pendingRows(); };
    // The hooks hold references to the local run, so they must be cleared on every way out of the
    // function; otherwise a later start would call into a destroyed object.
    const auto unhook = qScopeGuard([this] {
        m_run->startSplit = nullptr;
        m_run->splitPendingRows = nullptr;
    });
    int ended = 0;
    // Connected before the start, so an end signaled during the start itself is counted too.
    connect(&run, &SplitRun::splitFinished, this, [&ended] { ++ended; });
    baseInputs(path, *facts, save);
    m_host->in.operation = conv::Split;
    m_host->parts = m_req.parts;
    m_host->jobSeconds = [&run](int runId) {
        // Row ids count from 1 above kRowBase while the list counts from 0: id kRowBase + 3 is
        // parts.at(2). Ids outside the plan give a length of 0.
        const int k = runId - split::kRowBase;
        return k >= 1 && k <= run.plan().parts.size() ? run.plan().parts.at(k - 1).lengthSeconds : 0;
    };
    QString reason;
    const bool started = startAndWait(
        [this] {
            m_run->pendingRowStep();
            m_run->btnStartClick();
        },
        ended, &reason);
    if (!started) {
        failJob(m_printer->job(QStringLiteral("split|") + path, path), path, QString(), reason);
        return exitStatus();
    }
    sayMessages(path);
    const QList<split::SplitPart> parts = run.plan().parts;
    // Every planned part is reported even when an earlier one failed, and each failure is counted,
    // so one bad part does not hide the others.
    for (int k = 1; k <= parts.size(); ++k) {
        const QString part = parts.at(k - 1).path;
        if (!m_host->reportRow(split::kRowBase + k, part, &reason)) {
            ++m_failed;
            error(namePart(part) + QStringLiteral(": ") + reason);
            // A part that failed leaves nothing behind under its name.
            if (m_canceled && QFileInfo::exists(part))
                QFile::remove(part);
        }
    }
    return exitStatus();
}

// Joins clips of one type into the file of --out. Mistakes in the types are usage errors, found
// before a job is opened; problems with files or the folder fail the job. The run writes under its
// planned name, and the file is moved to --out only after it succeeded.
int Frontend::join()
{
    QStringList clips;
    for (const QString &file : m_req.files)
        clips << absolute(file);
    const QString out = absolute(m_req.output);
    const QString ext = extensionOf(clips.first());
    // The family is taken from the first clip alone; the loop below makes sure that it holds for
    // the others.
    const int family = joinFamilyOf(ext);
    const QString types = QStringLiteral("(.avi .flv .mkv .mp4 .m4v .mov .mpg .wmv .3gp)");
    if (family < 0)
        return usageError(QStringLiteral("join takes clips of one of these types %1: %2 is of none of them.")
                              .arg(types, namePart(clips.first())));
    // The extensions are compared, not the families, and case is ignored: a.MP4 and b.mp4 pass,
    // a.mp4 and b.mov do not.
    for (const QString &clip : clips)
        if (extensionOf(clip).compare(ext, Qt::CaseInsensitive) != 0)
            return usageError(QStringLiteral("join puts clips of one type together %1: %2 and %3 differ.")
                                  .arg(types, namePart(clips.first()), namePart(clip)));
    if (extensionOf(out).compare(ext, Qt::CaseInsensitive) != 0)
        return usageError(
            QStringLiteral("the joined file keeps the clips' type: --out must end with %1.").arg(ext));
    // One job stands for the whole join, under the output's path, since no single clip could name
    // it. From here on a problem is reported with failJob.
    const int job = m_printer->job(QStringLiteral("join|") + out, out);
    for (const QString &clip : clips) {
        const QString problem = inputProblem(clip);
        if (!problem.isEmpty()) {
            failJob(job, clip, out, problem);
            return exitStatus();
        }
    }
    const QString outFolder = folderPart(out);
    // Tested before the run is built, so a folder that cannot be written costs no checking or
    // joining work.
    if (!writableFolder(outFolder, QStringLiteral("the folder of --out"))) {
        failJob(job, out, out, QStringLiteral("the joined file cannot be written into ") + outFolder);
        return exitStatus();
    }
    makeConverter();
    JoinRun run(*m_host, *m_host, *m_jobs, *m_monitors, ToolPaths{startupState().systemFolder});
    m_join = &run;
    m_run->startJoin = [&run] { return run.btnStartClick(); };
    // m_join and startJoin both refer to the local run, so the guard resets them on each return,
    // the early refusals included.
    const auto unhook = qScopeGuard([this] {
        m_run->startJoin = nullptr;
        m_join = nullptr;
    });
    int ended = 0;
    QString result;
    connect(&run, &JoinRun::joinFinished, this, [&](const QString &r) {
        result = r;
        ++ended;
    });
    // The inputs are built up from empty here, since there is no single clip whose facts could
    // fill them.
    m_host->in = {};
    m_host->in.startupDone = true;
    m_host->in.operation = conv::Join;
    m_host->in.showingTab = QStringLiteral("Join");
    m_host->in.saveFolder = withTrailingSlash(outFolder);
    // The output takes the place of the input, so the host's current path agrees with the one the
    // job was opened under.
    m_host->currentInput = out;
    join::JoinInputs &j = m_host->joinIn;
    j = {};
    j.joinTabShowing = true;
    j.family = family;
    j.saveJoinFolder = withTrailingSlash(outFolder);
    j.saveJoinExists = true;
    j.rowSelected = true;
    for (const QString &clip : clips)
        j.rows.append({clip, QString::number(QFileInfo(clip).size()), true});

    // The clips must agree in their streams: most players stop at (or cannot open) a file whose
    // frame size or codecs change inside it. The window advises against such a join; here it is
    // refused unless --force asks for it.
    bool checked = false;
    QString difference;
    // Connected before pendingRows(), so a verdict given within that call is still seen.
    connect(&run.clipCheck(), &JoinClipCheck::checked, this, [&](const QString &d) {
        checked = true;
        difference = d;
    });
    run.pendingRows();
    // The check can also stop without a verdict. The wait then ends because the check is no longer
    // busy, difference stays empty and the join goes on.
    waitUntil([&] { return checked || !run.clipCheck().busy(); });
    if (!difference.isEmpty() && !m_req.force) {
        failJob(job, out, out,
                QStringLiteral("the clips differ, most players could not play the joined file: ") + difference +
                    QStringLiteral(" (--force joins them anyway)"));
        return exitStatus();
    }
    // A difference that gets this far was accepted with --force. It is still printed as a warning,
    // and the run is told of the consent before it starts.
    if (!difference.isEmpty()) {
        error(QStringLiteral("warning: the clips differ, the joined file may not play through: ") + difference);
        run.setDifferencesAccepted(true);
    }

    QString reason;
    if (!startAndWait([this] { m_run->btnStartClick(); }, ended, &reason)) {
        failJob(job, out, out, reason);
        return exitStatus();
    }
    sayMessages(out);
    const QString made = run.plan().joinedFile;
    // The run's own word is not enough: the file must also hold at least 2 bytes. A missing file
    // has size 0 and so counts as a failure too.
    if (result == conv::kDoneWord && !m_canceled && QFileInfo(made).size() >= 2) {
        m_printer->done(job, moveToOut(made, out), run.notes());
        return exitStatus();
    }
    QString why;
    // Called only for the reason it may write into why; its result is not used. If why stays
    // empty, general words are given instead.
    ConverterHost::rowDone(m_host->row(m_host->runId()), &why);
    // This removes the run's own file and not a file at --out, since the move happens only on
    // success.
    if (m_canceled && QFileInfo::exists(made))
        QFile::remove(made);
    failJob(job, out, out, why.isEmpty() ? QStringLiteral("the join did not make the file") : why);
    return exitStatus();
}

// Takes the sound out of clips and converts sound files, one file after another. A single AudioRun
// serves them all: its hooks are installed once, while the inputs are set anew for each file.
int Frontend::audio()
{
    const QString save = saveFolder();
    if (save.isEmpty())
        return kSomeFailed;
    makeConverter();
    AudioRun run(*m_host, *m_host, *m_run, *m_jobs, *m_monitors, startupState().systemFolder);
    run.install();
    // The run is local, so the four audio hooks are emptied before it goes away.
    const auto unhook = qScopeGuard([this] {
        m_run->startAudioExtract = nullptr;
        m_run->startAudioConvert = nullptr;
        m_run->audioExtractPendingRows = nullptr;
        m_run->audioConvertPendingRows = nullptr;
    });
    for (const QString &file : m_req.files) {
        if (m_canceled)
            break;
        const QString path = absolute(file);
        const std::optional<FileFacts> facts = inputFacts(path);
        // A file without facts is passed over and the next one is tried, so one bad file does not
        // end the command.
        if (!facts)
            continue;
        baseInputs(path, *facts, save);
        AudioInputs &a = m_host->audioIn;
        // Cleared for each file. Without this a clip that follows a sound file would inherit its
        // hasSelectedAudio, folder and facts.
        a = {};
        a.controls.typeText = m_req.audioType;
        // The two choices number their entries differently. For the rate, index 0 is the default
        // and 1 a given value; for the bitrate, index 4 is the default and 0 a given value. Index
        // and text must change together.
        a.controls.frequencyIndex = m_req.rate.isEmpty() ? 0 : 1;
        a.controls.frequencyText = m_req.rate.isEmpty() ? QStringLiteral("Use Default") : m_req.rate;
        a.controls.bitrateIndex = m_req.bitrate.isEmpty() ? 4 : 0;
        a.controls.bitrateText = m_req.bitrate.isEmpty() ? QStringLiteral("Use default") : m_req.bitrate;
        a.controls.volumeIndex = 0;
        a.controls.channels = m_req.channels;
        // A clip gives up its sound track; a sound file is converted.
        if (facts->hasVideo) {
            m_host->in.operation = conv::AudioExtract;
        } else {
            m_host->in.operation = conv::AudioConvert;
            // A sound file is described by the audio fields below, so no clip may count as
            // selected at the same time.
            m_host->in.hasSelectedClip = false;
            a.audioFolder = folderPart(path);
            a.audioSaveFolder = save;
            a.hasSelectedAudio = true;
            a.audioFileName = namePart(path);
            a.audioFacts = facts->audio;
        }
        const bool ok = runConversion(path, facts->clip.durationSeconds, QStringLiteral("audio|") + path);
        if (ok && facts->hasVideo) {
            // A clip's sound tracks that the audio type cannot hold all are said, not dropped quietly.
            const QString kept = audio::extractSoundNote(facts->clip, audio::normalType(m_req.audioType),
                                                         m_req.channels);
            // The first three characters of the note are left out, because the file's name and a
            // colon lead the line here.
            if (!kept.isEmpty())
                error(namePart(path) + QStringLiteral(": ") + kept.mid(3));
        }
    }
    return exitStatus();
}

// Joins sound files into one MP3. Unlike join(), it clicks the run directly, without a hook in the
// converter, and learns the outcome and the written path from joinFinished.
int Frontend::mp3Join()
{
    QStringList files;
    for (const QString &file : m_req.files)
        files << absolute(file);
    const QString out = absolute(m_req.output);
    if (extensionOf(out).compare(QLatin1String(".mp3"), Qt::CaseInsensitive) != 0)
        return usageError(QStringLiteral("mp3join writes an MP3 file: --out must end with .mp3."));
    const int job = m_printer->job(QStringLiteral("mp3join|") + out, out);
    for (const QString &file : files) {
        const QString problem = inputProblem(file);
        if (!problem.isEmpty()) {
            failJob(job, file, out, problem);
            return exitStatus();
        }
    }
    // The slash is added once here, as the same text serves the folder test and both folder fields
    // of the inputs.
    const QString outFolder = withTrailingSlash(folderPart(out));
    if (!writableFolder(outFolder, QStringLiteral("the folder of --out"))) {
        failJob(job, out, out, QStringLiteral("the joined file cannot be written into ") + outFolder);
        return exitStatus();
    }
    makeConverter();
    Mp3JoinRun run(*m_host, *m_host, *m_run, startupState().systemFolder);
    int ended = 0;
    QString made;
    bool ok = false;
    connect(&run, &Mp3JoinRun::joinFinished, this, [&](const QString &output, bool written) {
        made = output;
        ok = written;
        ++ended;
    });
    m_host->in = {};
    m_host->in.startupDone = true;
    m_host->currentInput = out;
    AudioInputs &a = m_host->audioIn;
    a = {};
    // Must equal the number of entries in tickedAddAudio, so both are taken from the same list.
    a.addAudioRows = int(files.size());
    a.tickedAddAudio = files; // the join reads folder + caption: the captions are whole paths here
    a.joinAudioFolder = outFolder;
    a.audioSaveFolder = outFolder;
    run.btnJoinMp3FileClick();
    // The click can finish the join before it returns, which makes ended 1, or leave it running.
    // Neither of these means that it refused to start, and waiting would then have no end to wait
    // for; the host's message holds the reason.
    if (ended == 0 && !run.busy()) {
        const QString reason = m_host->takeMessage();
        failJob(job, out, out, reason.isEmpty() ? QStringLiteral("the join could not start") : reason);
        return exitStatus();
    }
    waitUntil([&] { return ended > 0; });
    sayMessages(out);
    if (ok && !m_canceled) {
        m_printer->done(job, moveToOut(made, out));
        return exitStatus();
    }
    // Any unfinished file is removed, after a failure as well as a cancel. The path is empty when
    // no end reported one.
    if (!made.isEmpty() && QFileInfo::exists(made))
        QFile::remove(made);
    QString why;
    ConverterHost::rowDone(m_host->row(m_run->runId()), &why);
    // A cancel has its own fixed reason; otherwise the reason comes from the row that rowDone has
    // just read.
    failJob(job, out, out, m_canceled ? conv::kCanceledReason : why);
    return exitStatus();
}

// Makes a video from a folder's pictures, with music if asked. It uses a host and inputs of its
// own instead of the converter's, and the video is reported where the run wrote it, without a
// move.
int Frontend::slideshow()
{
    const QString folder = withTrailingSlash(absolute(m_req.files.first()));
    const int job = m_printer->job(QStringLiteral("slideshow|") + folder, folder);
    if (!QFileInfo(folder).isDir()) {
        // The trailing slash is taken off for the test: "/a/b.jpg/" would not be found as a file,
        // "/a/b.jpg" is, and so "not a folder" can be told from "no such folder".
        failJob(job, folder, QString(),
                QFileInfo::exists(folder.chopped(1)) ? QStringLiteral("not a folder: ") + folder.chopped(1)
                                                     : QStringLiteral("no such folder: ") + folder);
        return exitStatus();
    }
    const QString save = saveFolder();
    if (save.isEmpty())
        return kSomeFailed;
    QString music;
    if (!m_req.musicFile.isEmpty()) {
        music = absolute(m_req.musicFile);
        const QString problem = inputProblem(music);
        if (!problem.isEmpty()) {
            failJob(job, folder, QString(), QStringLiteral("the music ") + problem);
            return exitStatus();
        }
    }
    // Every picture kind the slideshow reads, as its "All" filter lists them.
    const std::optional<QList<FolderRow>> rows = folderLister(folder, slideshow::imageTypePattern(0));
    // Declared before the run that refers to it, so it is destroyed after the run.
    SlideshowHost host(*m_printer);
    ImageVideoInputs &in = host.in;
    in.imageFolder = folder;
    in.saveFolder = save;
    // A folder that could not be listed gives no rows, and ends in the same "no pictures" failure
    // as an empty one.
    for (const FolderRow &row : rows.value_or(QList<FolderRow>()))
        in.pictures << row.name;
    in.extension = m_req.convertType;
    in.options.frameRateText = m_req.frameRateText;
    in.options.musicFile = music;
    // A path that gets here has passed inputProblem, so a non-empty one is enough to say that the
    // music is there and wanted.
    in.options.musicExists = !music.isEmpty();
    in.options.addMusic = !music.isEmpty();
    if (in.pictures.isEmpty()) {
        failJob(job, folder, QString(),
                QStringLiteral("no pictures (.jpg .jpeg .png .bmp .gif) in ") + folder);
        return exitStatus();
    }
    const StartupState &s = startupState();
    // makeConverter() is not called on this path, so the job table may not have been made yet. One
    // that exists is used again.
    if (!m_jobs)
        m_jobs = std::make_unique<JobTable>();
    ImageVideoRun run(host, *m_jobs,
                      ImageVideoFolders{s.systemFolder, m_workFolder, m_workFolder,
                                        m_workFolder + QStringLiteral("ImageProcessing/"), s.testMode});
    m_slideshow = &run;
    // m_slideshow points at the local run and must not outlive it.
    const auto unhook = qScopeGuard([this] { m_slideshow = nullptr; });
    host.job = job;
    // Handed over as a function, so the host asks for the output's name when it needs it and not
    // before the run has settled it.
    host.output = [&run] { return run.outputFile(); };
    int ended = 0;
    bool ok = false;
    QString line;
    connect(&run, &ImageVideoRun::runFinished, this, [&](bool good, const QString &result) {
        ok = good;
        line = result;
        ++ended;
    });
    run.btnStartClick();
    // No end and nothing running means that the start was refused. This must be tested before the
    // wait, which ends only through runFinished.
    if (ended == 0 && !run.busy()) {
        const QString reason = host.takeMessage();
        failJob(job, folder, QString(),
                reason.isEmpty() ? QStringLiteral("the slideshow could not start") : reason);
        return exitStatus();
    }
    waitUntil([&] { return ended > 0; });
    // What the host was told is printed after a success as well as a failure, under the folder's
    // name without its slash.
    if (const QString said = host.takeMessage(); !said.isEmpty())
        error(namePart(folder.chopped(1)) + QStringLiteral(": ") + said);
    const QString output = run.outputFile();
    if (ok && !m_canceled) {
        m_printer->done(job, output);
        return exitStatus();
    }
    // The output's name was free when the run began: what is there now is this run's unfinished work.
    if (!output.isEmpty() && QFileInfo::exists(output))
        QFile::remove(output);
    // simplified() turns line breaks and runs of blanks in the run's result into single spaces, so
    // the reason stays on one line.
    failJob(job, folder, output, line.simplified());
    return exitStatus();
}

} // namespace qm::cli
