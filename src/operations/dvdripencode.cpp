// The mencoder engine: title 1, whole or a time window, encoded in 1 to 6 time segments at once,
// watched by ThreadDvDRipMon, joined by "DosCoreJoin", and the segments deleted.
#include "operations/dvdrip.h"

#include "core/discrules.h"
#include "core/pathrules.h"
#include "core/timerules.h"
#include "operations/dvdhost.h"
#include "platform/files.h"
#include "platform/workjournalfile.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdlib.h>

namespace qm
{

namespace
{

// MemoRipInfo takes segment 1's output while it has fewer lines than this.
constexpr int kRipInfoLines = 70;

} // namespace

void DvdRip::ripWithMencoder(const DvdInputs &in)
{
    // The rip length.
    qint64 length = m_titleSeconds;
    QString note;
    if (in.ripAll) {
        if (length <= 0) {
            m_window.showMessage(
                QStringLiteral("The length of title 1 is not known yet: press Get Info first."));
            return;
        }
    } else {
        const std::optional<qint64> span = disc::ripSpan(in.startText, in.endText);
        if (!span) {
            const QString bad = disc::rangeBoxMessage(in.startText);
            m_window.showMessage(bad.isEmpty() ? disc::rangeBoxMessage(in.endText) : bad);
            return;
        }
        if (*span == 0) {
            m_window.showMessage(QStringLiteral("The end must be at least 2 seconds after the start."));
            return;
        }
        const qint64 start = timeSeconds(in.startText);
        if (m_titleSeconds > 0 && start >= m_titleSeconds) {
            m_window.showMessage(QStringLiteral("The start ") + in.startText.trimmed() +
                                 QStringLiteral(" lies beyond the end of title 1 (") +
                                 timeText(m_titleSeconds) + QStringLiteral(")."));
            return;
        }
        length = *span;
        // A window that runs past the title's end ends with the title.
        if (m_titleSeconds > 0 && start + length > m_titleSeconds) {
            length = std::max<qint64>(2, m_titleSeconds - start);
            note = QStringLiteral("Title 1 ends at %1: the rip ends there.").arg(timeText(m_titleSeconds));
        }
    }
    // Segments shorter than 2 seconds would ask MEncoder for nothing: fewer cores then.
    const int count = int(std::clamp<qint64>(std::min<qint64>(in.coreUse, length / 2), 1, 6));

    bool bitrateOk = false;
    const int bitrate = in.bitrate.trimmed().toInt(&bitrateOk);
    if (!bitrateOk || bitrate <= 0) {
        m_window.showMessage(QStringLiteral("Choose a bitrate from the Bitrate list."));
        return;
    }
    const qint64 needed = disc::mencoderRipBytes(length, bitrate);
    if (const QString problem = saveFolderProblem(in.saveFolder, needed); !problem.isEmpty()) {
        m_window.showMessage(problem);
        return;
    }
    if (count > 1) {
        if (const QString problem = saveFolderProblem(m_folders.extraToolFolder, needed);
            !problem.isEmpty()) {
            m_window.showMessage(QStringLiteral("The rip's pieces cannot be written: ") + problem);
            return;
        }
    }

    // 1. The run's state.
    m_finished = 0;
    m_started = 0;
    m_segments = count;
    m_ripStart = QDateTime::currentDateTime();
    m_ripLength = length;
    for (auto &p : *m_positions)
        p.store(0);
    m_ripInfoPosted->store(0);
    m_aborted = false;
    m_failure.clear();
    m_joinError.clear();
    m_segmentErrors = QStringList(count, QString());

    // 2. The output and the segment files.
    // The name is taken as it is chosen (created empty): another rip into this folder gets the next.
    QString claimError;
    m_claim = claimFreeName(withTrailingSlash(in.saveFolder) + QStringLiteral("dvdrip.avi"), false, false,
                            &claimError);
    if (!m_claim.claimed()) {
        m_window.showMessage(QStringLiteral("The rip cannot be created in ") + in.saveFolder +
                             (claimError.isEmpty() ? QString() : QStringLiteral(": ") + claimError));
        return;
    }
    m_ripOutput = m_claim.path;
    m_segmentFiles.clear();
    m_segmentFolder.clear();
    if (count == 1) {
        m_segmentFiles << m_ripOutput;
    } else {
        if (!makeSegmentFolder()) {
            releaseClaim(m_claim);
            m_claim = {};
            m_window.showMessage(QStringLiteral("Could not make a folder for the rip's pieces in ") +
                                 m_folders.extraToolFolder);
            return;
        }
        for (int k = 1; k <= count; ++k)
            m_segmentFiles << m_segmentFolder + QStringLiteral("%1.avi").arg(k, 2, 10, QLatin1Char('0'));
    }

    // 3. The commands.
    const QString source = ripSource(in);
    const QList<Segment> segments = disc::ripSegments(length, count, in.ripAll, in.startText);
    QList<Command> commands;
    for (int k = 0; k < count; ++k)
        commands << disc::segmentRipCommand(ToolPaths{m_folders.systemFolder}, source, segments.at(k),
                                            in.bitrate, m_segmentFiles.at(k));

    // 4. Start.
    m_window.clearRipInfo();
    m_window.clearTitleLog();
    if (!note.isEmpty())
        m_window.titleLog(note);
    if (count < in.coreUse)
        m_window.titleLog(
            QStringLiteral("The rip is %1 s long: it runs in %2 segment(s).").arg(length).arg(count));
    for (const Command &c : commands)
        m_window.titleLog(c.displayText());
    for (int s = 1; s <= 6; ++s)
        m_window.setStatus(s, QString());
    m_window.setResult(QStringLiteral("Ripping title 1 into ") + m_ripOutput);
    m_encoding = true;
    setBusy(true);
    journal::Entry unfinished;
    unfinished.what = QStringLiteral("rip");
    unfinished.source = source;
    unfinished.outputs << m_ripOutput;
    unfinished.claims << journal::Claim{m_claim.path, m_claim.device, m_claim.inode};
    if (!m_segmentFolder.isEmpty())
        unfinished.pieces << m_segmentFiles;
    recordUnfinished(this, unfinished);
    const bool showCmd = in.showCmd;
    for (int k = 1; k <= count; ++k) {
        JobHandlers h;
        // Called on the segment's reader thread, under its runner's lock.
        h.onText = [this, k, showCmd](const JobText &text) {
            for (const QString &line : text.lines)
                segmentLine(k, line, showCmd);
        };
        h.onComplete = [this](const JobEnd &end) { segmentFinished(end); };
        if (!m_jobs.startJob(jobname::coreDvd(k), commands.at(k - 1), h)) {
            endEncoding(QStringLiteral("Segment %1 could not start: ").arg(k) + commands.at(k - 1).program());
            return;
        }
        ++m_started;
    }
    m_monitors.start(monitor::ThreadDvDRipMon);
}

bool DvdRip::makeSegmentFolder()
{
    QDir().mkpath(m_folders.extraToolFolder);
    QByteArray pattern =
        QFile::encodeName(withTrailingSlash(m_folders.extraToolFolder) + QStringLiteral("dvdrip-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return false;
    m_segmentFolder = QFile::decodeName(pattern) + QLatin1Char('/');
    return true;
}

// Called on segment k's reader thread, under its runner's lock: positions go into the shared array,
// texts for the window are handed to the main thread.
void DvdRip::segmentLine(int k, const QString &line, bool showCmd)
{
    if (line.trimmed().size() <= 4)
        return;
    if (disc::isRipErrorLine(line))
        m_jobs.toMainThread([this, k, line] {
            if (k - 1 < m_segmentErrors.size() && m_segmentErrors[k - 1].isEmpty())
                m_segmentErrors[k - 1] = line.trimmed();
            m_window.titleLog(line);
        });
    if (k == 1) {
        if (m_ripInfoPosted->fetch_add(1) < kRipInfoLines)
            m_jobs.toMainThread([this, line] {
                if (m_window.ripInfoLineCount() < kRipInfoLines)
                    m_window.ripInfoLog(line);
            });
        if (showCmd)
            m_jobs.toMainThread([this, line] { m_window.titleLog(line); });
    }
    if (const std::optional<qint64> pos = disc::readPosition(line))
        (*m_positions)[k - 1].store(*pos);
}

void DvdRip::segmentFinished(const JobEnd &end)
{
    ++m_finished;
    m_window.titleLog(end.name + QStringLiteral(" done."));
    if (end.canceled)
        m_aborted = true;
    if (m_finished < m_started)
        return;
    if (m_aborted || !m_failure.isEmpty()) {
        endEncoding(m_aborted ? QStringLiteral("the rip was aborted") : m_failure);
        return;
    }
    // One segment is the rip itself.
    if (m_segments == 1) {
        endEncoding(QString());
        return;
    }
    // Segments that start past the title's end encode nothing (their position stays 0); MEncoder's
    // join would write a broken index for them, so they are left out.
    int parts = m_segments;
    while (parts > 1 && (*m_positions)[parts - 1].load() <= 0)
        --parts;
    if (parts < m_segments)
        m_window.titleLog(QStringLiteral("Segments %1 to %2 lie past the end of title 1: they are left out.")
                              .arg(parts + 1)
                              .arg(m_segments));
    m_joinFiles = m_segmentFiles.mid(0, parts);
    for (int k = 1; k <= parts; ++k) {
        const QString error = m_segmentErrors.value(k - 1);
        if (!error.isEmpty() || fileSize(m_segmentFiles.at(k - 1)) < 2) {
            endEncoding(QStringLiteral("Segment %1 was not encoded: ").arg(k) +
                        (error.isEmpty() ? QStringLiteral("MEncoder wrote nothing") : error));
            return;
        }
    }
    if (parts == 1) {
        // Nothing to join: the one piece is the rip.
        const bool moved = moveIntoClaim(m_joinFiles.first(), m_claim);
        endEncoding(moved ? QString() : QStringLiteral("Could not move the encoded piece to ") + m_ripOutput);
        return;
    }
    joinSegments();
    m_window.titleLog(QStringLiteral("ALL CoreRuns Completed [%1].  Joining started...").arg(m_finished));
}

void DvdRip::joinSegments()
{
    const Command c = disc::segmentJoinCommand(ToolPaths{m_folders.systemFolder}, m_joinFiles, m_ripOutput);
    m_window.titleLog(c.displayText());
    JobHandlers h;
    // Called on the join's reader thread, under its runner's lock.
    h.onText = [this](const JobText &text) {
        QString last, error;
        for (const QString &line : text.lines) {
            if (line.trimmed().size() > 4)
                last = line.trimmed();
            if (error.isEmpty() && disc::isRipErrorLine(line))
                error = line.trimmed();
        }
        if (last.isEmpty() && error.isEmpty())
            return;
        m_jobs.toMainThread([this, last, error] {
            if (!last.isEmpty())
                m_window.setStatus(6, last);
            if (!error.isEmpty() && m_joinError.isEmpty())
                m_joinError = error;
        });
    };
    h.onComplete = [this](const JobEnd &end) { joinDone(end); };
    if (!m_jobs.startJob(jobname::DosCoreJoin, c, h)) {
        m_joinError = QStringLiteral("the join could not start ") + c.program();
        joinDone(JobEnd{});
    }
}

void DvdRip::joinDone(const JobEnd &end)
{
    m_monitors.stop(monitor::ThreadDvDRipMon);
    ripMonitorStep();
    const bool aborted = m_aborted || end.canceled;
    const disc::RipResult r = disc::ripResult(m_ripOutput, fileSize(m_ripOutput), m_joinError, aborted);
    const auto finish = [this, aborted](const disc::RipResult &result) {
        QString line = result.line;
        if (result.ok) {
            m_window.titleLog(QStringLiteral("Done: ") + line);
            deleteSegments();
        } else {
            if (QFileInfo::exists(m_ripOutput))
                QFile::remove(m_ripOutput);
            if (aborted || m_aborted)
                deleteSegments();
            else
                line += QStringLiteral(" The encoded segments are kept in ") + m_segmentFolder;
        }
        m_encoding = false;
        finishRip(result.ok, line);
    };
    if (!r.ok) {
        finish(r);
        return;
    }
    // The joined file is held to the rip's length and pictures before the segments go.
    verifyRip(m_ripOutput, expectedRipSeconds(), [r, finish](const QString &failure) {
        finish(failure.isEmpty() ? r : disc::RipResult{false, QStringLiteral("Failed! ") + failure, failure});
    });
}

// Every segment has ended (or one could not start): a one-segment rip is judged here, a rip that
// cannot go on ends with its reason. The segments and any half-written output are deleted.
void DvdRip::endEncoding(const QString &failure)
{
    if (!failure.isEmpty() && m_started > m_finished) {
        // Stop the segments already running; the last one to end comes back here.
        m_failure = failure;
        killOwnJobs();
        return;
    }
    m_monitors.stop(monitor::ThreadDvDRipMon);
    ripMonitorStep();
    disc::RipResult r;
    if (failure.isEmpty()) {
        r = disc::ripResult(m_ripOutput, fileSize(m_ripOutput), m_segmentErrors.value(0), false);
    } else {
        r.line = QStringLiteral("Failed! ") + failure;
    }
    const auto end = [this](const disc::RipResult &result) {
        if (!result.ok && QFileInfo::exists(m_ripOutput))
            QFile::remove(m_ripOutput);
        if (result.ok)
            m_window.titleLog(QStringLiteral("Done: ") + result.line);
        deleteSegments();
        m_encoding = false;
        finishRip(result.ok, result.line);
    };
    if (!r.ok) {
        end(r);
        return;
    }
    verifyRip(m_ripOutput, expectedRipSeconds(), [r, end](const QString &failure) {
        end(failure.isEmpty() ? r : disc::RipResult{false, QStringLiteral("Failed! ") + failure, failure});
    });
}

double DvdRip::expectedRipSeconds() const
{
    // Without the title's length a window may run past its end: then only the pictures are judged.
    return m_titleSeconds > 0 ? double(m_ripLength) : 0.0;
}

void DvdRip::deleteSegments()
{
    if (m_segmentFolder.isEmpty())
        return;
    for (const QString &path : m_segmentFiles)
        QFile::remove(path);
    QDir().rmdir(m_segmentFolder);
}

void DvdRip::ripMonitorStep()
{
    if (!m_ripStart.isValid())
        return;
    m_window.setStatus(1, elapsedText(QDateTime::currentDateTime(), m_ripStart, false));
    qint64 done = 0;
    for (int k = 0; k < m_segments && k < 6; ++k) {
        const qint64 pos = (*m_positions)[k].load();
        done += pos;
        if (k < 3)
            m_window.setStatus(k + 2, QString::number(pos));
    }
    m_window.setStatus(5, disc::remainText(m_ripLength, done));
}

} // namespace qm
