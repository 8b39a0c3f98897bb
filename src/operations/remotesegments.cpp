/*
 * Encodes chosen segments of a run on render hosts through one GNU parallel process, then encodes
 * here whatever did not come back whole. start() has the pieces cut in the background, prepared()
 * takes the result, startParallel() runs the hosts, and parallelEnded() sorts the returned outputs
 * and passes the rest to startFallback(). Each path ends in finish(), which reports once per run.
 * Segment numbers are 1-based and index the run's lists at k - 1, while parallel's sequence
 * numbers are positions in m_in.numbers. Reader threads write the progress, last lines and tail,
 * so those are touched only under m_mutex.
 */
#include "operations/remotesegments.h"

#include "ffmpegargs.h"
#include "operations/backgroundwork.h"
#include "platform/endwithprogram.h"
#include "runner/doscmdprocess.h"
#include "runner/linesplitter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include <signal.h>
#include <stdlib.h>

namespace qm
{

namespace
{

// A piece runs this far past its segment's end, so the encode there never runs short of pictures.
constexpr int kPieceMarginSeconds = 3;
// parallel gets this long after its second SIGTERM before its whole group is killed.
constexpr int kParallelKillMs = 20000;

QStringList toQt(const std::vector<std::string> &v)
{
    QStringList out;
    for (const std::string &s : v)
        out << QString::fromStdString(s);
    return out;
}

std::vector<std::string> toStd(const QStringList &l)
{
    std::vector<std::string> out;
    for (const QString &s : l)
        out.push_back(s.toStdString());
    return out;
}

// Runs a tool to its end; its output (both streams). Called on a worker thread.
QString runTool(const QString &program, const QStringList &args, int *exitCode)
{
    QProcess p;
    endWithProgram(p);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    // A tool that never starts and one that crashes both give -1, so a caller's test for 0 means a
    // normal end with success.
    if (!p.waitForStarted(10000)) {
        *exitCode = -1;
        return p.errorString();
    }
    p.waitForFinished(-1);
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

// Milliseconds as seconds with exactly three decimals: 61007 becomes "61.007". Without the zero
// fill it would read 61.7. Expects zero or more, since a negative remainder would put its sign
// after the point.
QString secondsText(qint64 ms)
{
    return QString::number(ms / 1000) + QLatin1Char('.') +
           QStringLiteral("%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace

struct RemoteSegments::Prepared {
    QString error;
    qint64 clipStartMs = 0;
    QHash<int, QString> pieces; // the piece's file name of each host segment
};

// Both timers are started by cancel() and stopped by parallelEnded(), so the kill comes 20 s after
// the first SIGTERM and 19.5 s after the second.
RemoteSegments::RemoteSegments(QObject *parent) : QObject(parent)
{
    m_secondTerm.setSingleShot(true);
    m_secondTerm.setInterval(500);
    connect(&m_secondTerm, &QTimer::timeout, this, [this] {
        // kill() gives the ids 0 and -1 a wider meaning: the caller's own group, and every process
        // it may signal. Asking for an id above 1 keeps both the plain and the negated form to one
        // process or group.
        if (m_parallel && m_parallel->Running() && m_parallel->ProcessId() > 1)
            ::kill(m_parallel->ProcessId(), SIGTERM);
    });
    m_killTimer.setSingleShot(true);
    m_killTimer.setInterval(kParallelKillMs);
    connect(&m_killTimer, &QTimer::timeout, this, [this] {
        // parallel did not end after two requests: end it with everything it started here.
        if (m_parallel && m_parallel->Running() && m_parallel->ProcessId() > 1)
            ::kill(-m_parallel->ProcessId(), SIGKILL);
    });
}

RemoteSegments::~RemoteSegments()
{
    if (m_parallel && m_parallel->Running() && m_parallel->ProcessId() > 1)
        ::kill(m_parallel->ProcessId(), SIGTERM);
}

QString RemoteSegments::progressLine(int k) const
{
    QMutexLocker lock(&m_mutex);
    return m_progress.value(k);
}

// Stores the "<size> time=<seconds>" line. The caller must hold m_mutex, as parallelText() does;
// QMutex is not recursive, so locking again here would deadlock. A size below 1 is written as 1:
// 12 seconds with no size yet gives "1 time=12".
void RemoteSegments::setProgress(int k, qint64 seconds, qint64 size)
{
    m_progress[k] =
        QString::number(std::max<qint64>(size, 1)) + QStringLiteral(" time=") + QString::number(seconds);
}

void RemoteSegments::start(const RemoteSegmentsInput &input)
{
    m_in = input;
    m_running = true;
    m_canceled = false;
    m_fallback.clear();
    m_waiting.clear();
    m_failures.clear();
    {
        QMutexLocker lock(&m_mutex);
        m_progress.clear();
        m_lastLines.clear();
        m_tail.clear();
    }
    // 64 random bits, zero filled to 16 hex digits: 255 would give
    // .quillmoor-work-00000000000000ff. The same name serves on every host, and with only letters,
    // digits, dots and hyphens it can stand unquoted in the rm command of cleanHosts().
    m_remoteWorkDir = QStringLiteral(".quillmoor-work-%1")
                          .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    m_sshConfig = m_in.workFolder + QStringLiteral("ssh_config");
    m_controlFolder = sharedConnectionFolder();

    const QString hasParallel = QStandardPaths::findExecutable(m_in.parallelProgram);
    const QString hasSsh = QStandardPaths::findExecutable(m_in.sshProgram);
    const QString missing =
        hosts::missingToolMessage(!hasParallel.isEmpty() || QFileInfo(m_in.parallelProgram).isExecutable(),
                                  !hasSsh.isEmpty() || QFileInfo(m_in.sshProgram).isExecutable());
    if (!missing.isEmpty()) {
        // Without the tools every host segment is encoded here.
        emit logLine(missing);
        m_failures << missing;
        m_fallback = m_in.numbers;
        startFallback();
        return;
    }

    const RemoteSegmentsInput in = m_in;
    const QString config = m_sshConfig;
    const QString controlFolder = m_controlFolder;
    runInBackground<Prepared>(
        this,
        [in, config, controlFolder] {
            Prepared p;
            if (!QDir().mkpath(in.workFolder)) {
                p.error = QStringLiteral("Cannot create the work folder ") + in.workFolder;
                return p;
            }
            // The clip's own start time: pieces keep the clip's time stamps, so the seek there is the
            // clip's start plus the segment's.
            int rc = 0;
            const QString start =
                runTool(QStringLiteral("ffprobe"),
                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                         QStringLiteral("format=start_time"), QStringLiteral("-of"),
                         QStringLiteral("default=nw=1:nk=1"), in.clipPath},
                        &rc);
            bool ok = false;
            const double startSeconds = start.trimmed().toDouble(&ok);
            // A start such as "1.400000" becomes 1400 ms, the 0.5 rounding to the nearest. Text
            // that is no number counts as 0, and so does a negative start.
            p.clipStartMs = ok && startSeconds > 0 ? qint64(startSeconds * 1000 + 0.5) : 0;
            // Segments are cut one after another, and the first that fails ends the preparation.
            // Pieces cut before it are left for finish() to remove.
            for (int k : in.numbers) {
                const Segment &s = in.segments.at(k - 1);
                const qint64 from = hosts::segmentStartSeconds(s.startText);
                // From the key frame before the segment's start to a little past its end, with the
                // clip's own time stamps.
                QString out;
                for (const QString &ext : {QStringLiteral(".mov"), QStringLiteral(".mkv")}) {
                    const QString piece = in.workFolder + hosts::pieceName(k, ext);
                    // -ss and -t stand before -i, so they limit what is read of the clip: for a 60
                    // second segment that is 63 seconds from its start. The question marks in the
                    // maps keep a clip without video or without audio from being an error.
                    const QStringList args{QStringLiteral("-nostdin"),
                                           QStringLiteral("-v"),
                                           QStringLiteral("error"),
                                           QStringLiteral("-ss"),
                                           QString::number(from),
                                           QStringLiteral("-t"),
                                           QString::number(s.length + kPieceMarginSeconds),
                                           QStringLiteral("-i"),
                                           in.clipPath,
                                           QStringLiteral("-map"),
                                           QStringLiteral("0:v?"),
                                           QStringLiteral("-map"),
                                           QStringLiteral("0:a?"),
                                           QStringLiteral("-c"),
                                           QStringLiteral("copy"),
                                           QStringLiteral("-copyts"),
                                           QStringLiteral("-y"),
                                           piece};
                    out = runTool(QStringLiteral("ffmpeg"), args, &rc);
                    if (rc == 0 && QFileInfo(piece).size() >= 2) {
                        p.pieces[k] = hosts::pieceName(k, ext);
                        break;
                    }
                    QFile::remove(piece);
                }
                if (!p.pieces.contains(k)) {
                    p.error =
                        QStringLiteral("The piece of segment %1 could not be cut: ").arg(k) + out.trimmed();
                    return p;
                }
            }
            // QSaveFile puts the file in place only on commit(), so ssh never reads a half-written
            // one. A failure here sends the whole run to local encoding.
            QSaveFile f(config);
            if (!f.open(QIODevice::WriteOnly) ||
                f.write(hosts::sshConfigText(in.hosts, in.identityFile, in.knownHostsFile, controlFolder)
                            .toUtf8()) < 0 ||
                !f.commit())
                p.error = QStringLiteral("Cannot write ") + config;
            return p;
        },
        [this](Prepared p) { prepared(p); });
}

void RemoteSegments::prepared(const Prepared &p)
{
    // cancel() during the preparation can only set the flag, as parallel does not run yet; this is
    // where it takes effect.
    if (m_canceled) {
        finish(false, QStringLiteral("Canceled"));
        return;
    }
    if (!p.error.isEmpty()) {
        emit logLine(p.error);
        m_failures << p.error;
        m_fallback = m_in.numbers;
        startFallback();
        return;
    }
    m_clipStartMs = p.clipStartMs;
    m_pieces = p.pieces;
    startParallel();
}

void RemoteSegments::startParallel()
{
    hosts::ParallelRun run;
    run.parallelProgram = m_in.parallelProgram;
    run.sshConfigFile = m_sshConfig;
    run.jobLogFile = m_in.workFolder + QStringLiteral("joblog");
    QFile::remove(run.jobLogFile);
    run.remoteWorkDir = m_remoteWorkDir;
    for (const hosts::RenderHost &h : m_in.hosts)
        run.hostSlots << h.slotCount;
    // The segment's local command, with the piece for the clip, in today's ffmpeg's words.
    const Command &local = m_in.localCommands.at(m_in.numbers.first() - 1);
    // One argument list serves every job. It is taken from the first host segment's command, so
    // whatever differs between segments has to travel in the RemoteSegment entries below: piece,
    // output, seek and length.
    const qmtools::FfmpegPlan mapped =
        qmtools::mapLegacyFfmpegArgs(toStd(hosts::remoteFfmpegArgs(local.arguments())));
    run.ffmpegArgs =
        QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                    QStringLiteral("error"),    QStringLiteral("-nostats"),     QStringLiteral("-progress"),
                    QStringLiteral("pipe:1")} +
        toQt(mapped.args);
    for (int k : m_in.numbers) {
        const Segment &s = m_in.segments.at(k - 1);
        hosts::RemoteSegment r;
        r.number = k;
        r.pieceName = m_pieces.value(k);
        r.outputName = hosts::outputName(k, m_in.outputExtension);
        // Since the piece keeps the clip's time stamps, a segment at 60 s of a clip that starts at
        // 1.4 s is sought at "61.400", not at 0.
        r.seekText = secondsText(m_clipStartMs + hosts::segmentStartMs(s.startText));
        r.lengthText = s.lengthText.isEmpty() ? QString::number(s.length) : s.lengthText;
        run.segments << r;
        // An old file of this name could pass for the host's result in parallelEnded().
        QFile::remove(m_in.workFolder + r.outputName);
    }
    const Command c = hosts::parallelCommand(run);
    emit logLine(QStringLiteral("RenderHosts: ") + c.displayText());

    // parallel's rsync compresses what it sends (-z) unless told otherwise: video does not shrink,
    // and the compression cost about a tenth of a run's time over a fast network.
    if (qEnvironmentVariableIsEmpty("PARALLEL_RSYNC_OPTS"))
        qputenv("PARALLEL_RSYNC_OPTS", "-rlDR");
    m_parallel = std::make_unique<TDosCmdProcess>();
    m_parallel->CmdLine = c;
    m_parallel->WorkingFolder = m_in.workFolder;
    m_parallel->OnProcessText = [this](TDosCmdProcess &, const QByteArray &text) { parallelText(text); };
    QPointer<RemoteSegments> self(this);
    // The queued call moves the work to this object's thread and lets the runner's callback return
    // first. The QPointer is checked again on arrival, in case the object has gone meanwhile.
    m_parallel->OnProcessComplete = [self](TDosCmdProcess &) {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->parallelEnded();
            },
            Qt::QueuedConnection);
    };
    if (!m_parallel->Execute()) {
        const QString why =
            QStringLiteral("GNU parallel could not start: the host segments are encoded here");
        emit logLine(why);
        m_failures << why;
        m_fallback = m_in.numbers;
        startFallback();
    }
}

// Called on the parallel runner's reader thread.
void RemoteSegments::parallelText(const QByteArray &chunk)
{
    QMutexLocker lock(&m_mutex);
    m_tail += chunk;
    qsizetype end;
    while ((end = m_tail.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_tail.left(end)).trimmed();
        m_tail.remove(0, end + 1);
        // The sequence is the job's place in numbers, counted from 1, not a segment number: with
        // numbers 2, 4 and 5, job 2 is segment 4. Lines without a tag or past the list are passed
        // over.
        const std::optional<hosts::TaggedLine> tagged = hosts::readTaggedLine(line);
        if (!tagged || tagged->sequence > m_in.numbers.size())
            continue;
        const int k = m_in.numbers.at(tagged->sequence - 1);
        const QString &t = tagged->text;
        if (t.startsWith(QLatin1String("out_time_us="))) {
            // Time and size come on separate lines, so each keeps the other's last value from the
            // stored line. 12500000 microseconds become 12 seconds; text that is no number gives
            // 0, as does a negative time.
            const qint64 us = t.mid(12).toLongLong();
            const QString old = m_progress.value(k);
            const qint64 size = old.section(QLatin1Char(' '), 0, 0).toLongLong();
            setProgress(k, std::max<qint64>(0, us / 1000000), size);
        } else if (t.startsWith(QLatin1String("total_size="))) {
            const qint64 size = t.mid(11).toLongLong();
            const QString old = m_progress.value(k);
            const qint64 seconds = old.section(QLatin1String("time="), 1).toLongLong();
            setProgress(k, seconds, size);
        } else if (!t.contains(QLatin1Char('=')) || t.contains(QLatin1Char(' '))) {
            // Reached by lines that have no equals sign or contain a space: "fps=25.00" is
            // dropped, "Invalid argument" is kept. The newest eight stay.
            QStringList &last = m_lastLines[k];
            last << t;
            if (last.size() > 8)
                last.removeFirst();
        }
    }
    // What is left holds no newline. Dropping it past 64 KiB bounds the memory that output without
    // line ends can take.
    if (m_tail.size() > 65536)
        m_tail.clear();
}

void RemoteSegments::parallelEnded()
{
    // Stopped first, so that neither timer can signal an id the system may by now have given to
    // another process.
    m_secondTerm.stop();
    m_killTimer.stop();
    QFile log(m_in.workFolder + QStringLiteral("joblog"));
    const QList<hosts::JobLogRow> rows = log.open(QIODevice::ReadOnly)
                                             ? hosts::readJobLog(QString::fromUtf8(log.readAll()))
                                             : QList<hosts::JobLogRow>{};
    const auto hostLabel = [this](const QString &alias) {
        for (int i = 0; i < m_in.hosts.size(); ++i)
            if (hosts::hostAlias(i) == alias)
                return m_in.hosts.at(i).label();
        return alias;
    };
    for (const hosts::JobLogRow &r : rows)
        if (r.sequence >= 1 && r.sequence <= m_in.numbers.size())
            emit logLine(
                QStringLiteral("Segment %1 on render host %2: %3")
                    .arg(m_in.numbers.at(r.sequence - 1))
                    .arg(hostLabel(r.host),
                         r.exitValue == 0 && r.signal == 0
                             ? QStringLiteral("done")
                             : QStringLiteral("failed (exit %1, signal %2)").arg(r.exitValue).arg(r.signal)));
    if (m_canceled) {
        cleanHosts();
        finish(false, QStringLiteral("Canceled"));
        return;
    }
    // A segment is done only if the log has a clean row for it, its file is there and the move
    // succeeds. If one of these fails, it drops through to the fall-back list with its reason
    // logged.
    for (int seq = 1; seq <= m_in.numbers.size(); ++seq) {
        const int k = m_in.numbers.at(seq - 1);
        const QString returned = m_in.workFolder + hosts::outputName(k, m_in.outputExtension);
        bool done = false;
        for (const hosts::JobLogRow &r : rows)
            done = done || (r.sequence == seq && r.exitValue == 0 && r.signal == 0);
        if (done && QFileInfo(returned).size() >= 2) {
            // QFile::rename() does not overwrite, so a file already at the segment path has to go
            // first.
            QFile::remove(m_in.segmentPaths.at(k - 1));
            if (QFile::rename(returned, m_in.segmentPaths.at(k - 1)))
                continue;
        }
        QStringList last;
        {
            QMutexLocker lock(&m_mutex);
            last = m_lastLines.value(k);
        }
        QString hostsTried;
        for (const hosts::JobLogRow &r : rows)
            if (r.sequence == seq)
                hostsTried += (hostsTried.isEmpty() ? QString() : QStringLiteral(", ")) + hostLabel(r.host);
        const QString why =
            QStringLiteral("Segment %1 failed on %2%3: it is encoded here")
                .arg(k)
                .arg(hostsTried.isEmpty() ? QStringLiteral("every render host") : hostsTried,
                     last.isEmpty() ? QString() : QStringLiteral(" (") + last.last() + QLatin1Char(')'));
        emit logLine(why);
        m_failures << why;
        m_fallback << k;
        // Locked only after the signal: a directly connected slot that calls progressLine() would
        // otherwise wait for a mutex its own thread holds.
        QMutexLocker lock(&m_mutex);
        m_progress.remove(k);
    }
    if (!m_fallback.isEmpty())
        cleanHosts();
    startFallback();
}

void RemoteSegments::startFallback()
{
    // m_waiting is used up as encodes start, while m_fallback stays whole for the final check, the
    // message and fellBack().
    m_waiting = m_fallback;
    if (m_waiting.isEmpty()) {
        finish(true, QString());
        return;
    }
    // At least one, or a slot count of 0 would start nothing and finished() would never come. With
    // 4 slots and 2 segments, the last two calls find the queue empty and return.
    for (int i = 0; i < std::max(1, m_in.localSlots); ++i)
        startNextLocal();
}

void RemoteSegments::startNextLocal()
{
    if (m_canceled || m_waiting.isEmpty())
        return;
    const int k = m_waiting.takeFirst();
    auto p = std::make_shared<TDosCmdProcess>();
    p->CmdLine = m_in.localCommands.at(k - 1);
    // Each runner has its own splitter, held by its callback, so half lines of encodes running
    // side by side do not mix.
    p->OnProcessText = [this, k, splitter = std::make_shared<LineSplitter>()](TDosCmdProcess &,
                                                                              const QByteArray &text) {
        for (const QByteArray &raw : splitter->feed(text)) {
            const QString line = QString::fromUtf8(raw);
            QMutexLocker lock(&m_mutex);
            if (line.contains(QLatin1String("time=")))
                m_progress[k] = line;
            else {
                QStringList &last = m_lastLines[k];
                last << line;
                if (last.size() > 8)
                    last.removeFirst();
            }
        }
    };
    QPointer<RemoteSegments> self(this);
    p->OnProcessComplete = [self, k](TDosCmdProcess &) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, k] {
                if (self)
                    self->localEnded(k);
            },
            Qt::QueuedConnection);
    };
    m_local.insert(k, p);
    emit logLine(QStringLiteral("Segment %1 here: ").arg(k) + p->CmdLine.displayText());
    if (!p->Execute()) {
        m_failures << QStringLiteral("Segment %1 could not start here").arg(k);
        // Queued, not called directly: a row of failed starts would otherwise nest
        // startNextLocal() and localEnded() in each other.
        QMetaObject::invokeMethod(
            this, [this, k] { localEnded(k); }, Qt::QueuedConnection);
    }
}

void RemoteSegments::localEnded(int k)
{
    // The runner is released later, never inside its own completion.
    if (auto p = m_local.value(k))
        QMetaObject::invokeMethod(
            this, [p] {}, Qt::QueuedConnection);
    m_local.remove(k);
    if (!m_canceled)
        startNextLocal();
    if (!m_local.isEmpty() || (!m_waiting.isEmpty() && !m_canceled))
        return;
    if (m_canceled) {
        finish(false, QStringLiteral("Canceled"));
        return;
    }
    // The outputs decide, not exit codes: a missing file has size 0 and fails like an empty one.
    // The first such segment ends the run as failed.
    for (int n : m_fallback)
        if (QFileInfo(m_in.segmentPaths.at(n - 1)).size() < 2) {
            finish(false, QStringLiteral("Segment %1 was not encoded here either").arg(n));
            return;
        }
    finish(true, QString());
}

// Only asks the processes to end. finish() is called from parallelEnded() or localEnded() once
// they have, or from prepared() if the worker is still busy.
void RemoteSegments::cancel()
{
    if (!m_running)
        return;
    m_canceled = true;
    m_waiting.clear();
    if (m_parallel && m_parallel->Running() && m_parallel->ProcessId() > 1) {
        // Once to stop new jobs, once more to end the running ones: parallel then ends its jobs on
        // the hosts itself. Killing parallel alone would leave the remote encodes running.
        ::kill(m_parallel->ProcessId(), SIGTERM);
        m_secondTerm.start();
        m_killTimer.start();
    }
    for (const auto &p : std::as_const(m_local))
        if (p->Running() && p->ProcessId() > 1)
            ::kill(-p->ProcessId(), SIGTERM);
}

// Does not wait: these ssh calls may outlive finish(), which leaves their settings file in the
// work folder.
void RemoteSegments::cleanHosts()
{
    // Whatever a stopped or failed job left in the run's work folder goes, on every host. The
    // folder's name is ours. Each logs in on its own: the run's shared connection is being closed
    // meanwhile.
    for (int i = 0; i < m_in.hosts.size(); ++i)
        startSsh({QStringLiteral("-o"), QStringLiteral("ControlPath=none"), hosts::hostAlias(i),
                     QStringLiteral("rm -rf -- ") + m_remoteWorkDir});
}

// ssh with the run's settings (-F names the host by its alias), left to end on its own; ended()
// runs once it has.
void RemoteSegments::startSsh(const QStringList &args, const std::function<void()> &ended)
{
    auto *p = new QProcess(this);
    p->setStandardInputFile(QProcess::nullDevice());
    p->setProcessChannelMode(QProcess::MergedChannels);
    connect(p, &QProcess::finished, p, [p, ended] {
        if (ended)
            ended();
        p->deleteLater();
    });
    // A process that fails to start emits no finished(), so it is released here, and ended() is
    // not called.
    connect(p, &QProcess::errorOccurred, p, [p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            p->deleteLater();
    });
    p->start(m_in.sshProgram, QStringList{QStringLiteral("-F"), m_sshConfig} + args);
}

// Every ssh call of a run goes through one connection a host (the folder setup, each piece sent,
// each job, each output fetched and cleaned up): on a host that is slow to log in, a new login
// for each of them was most of the run's overhead.
QString RemoteSegments::sharedConnectionFolder()
{
    // A socket path must stay under about 100 bytes: the folder's name plus ssh's 40-character hash.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // An empty result means no sharing. /run/user/1000 has 14 characters and the folder's own part
    // 14 more; with a slash and the hash that makes 69 bytes.
    if (runtime.isEmpty() || runtime.size() > 48)
        return {};
    QByteArray pattern = QFile::encodeName(runtime + QStringLiteral("/qm-ssh-XXXXXX"));
    if (!::mkdtemp(pattern.data())) // made private to this user
        return {};
    return QFile::decodeName(pattern);
}

// The shared connections close once their last ssh call has ended; the folder goes with them.
void RemoteSegments::closeSharedConnections()
{
    if (m_controlFolder.isEmpty())
        return;
    const QString folder = m_controlFolder;
    // Cleared at once, which makes a second call do nothing; the callbacks work from their own
    // copy of the name.
    m_controlFolder.clear();
    // rmdir() takes only an empty folder, so while a host's socket remains the call changes
    // nothing, and a later one removes the folder.
    for (int i = 0; i < m_in.hosts.size(); ++i)
        startSsh({QStringLiteral("-O"), QStringLiteral("stop"), hosts::hostAlias(i)},
                 [folder] { QDir().rmdir(folder); });
    QDir().rmdir(folder);
}

void RemoteSegments::finish(bool ok, const QString &message)
{
    // The first call wins; a later one for the same run returns here, so finished() is not emitted
    // twice.
    if (!m_running)
        return;
    m_running = false;
    closeSharedConnections();
    // The pieces and anything returned but not used.
    for (int k : m_in.numbers) {
        for (const QString &ext : {QStringLiteral(".mov"), QStringLiteral(".mkv")})
            QFile::remove(m_in.workFolder + hosts::pieceName(k, ext));
        QFile::remove(m_in.workFolder + hosts::outputName(k, m_in.outputExtension));
    }
    QString text = message;
    if (ok && !m_fallback.isEmpty())
        text = QStringLiteral("%1 of %2 render host segments were encoded here")
                   .arg(m_fallback.size())
                   .arg(m_in.numbers.size());
    // Emitted last, with m_running already false, so that a slot may call start() again.
    emit finished(ok, text);
}

} // namespace qm
