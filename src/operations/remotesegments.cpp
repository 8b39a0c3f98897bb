/*
 * Encodes a run's host segments on render hosts through ssh and GNU parallel, and encodes here
 * what the hosts do not deliver. start() writes the ssh configuration and journal record, the
 * preflight decides which hosts take part, a background step cuts the clip into pieces, and one
 * parallel process runs the remote jobs. parallelEnded() then judges each segment by job log and
 * returned file. At each of these stages fallBack() can move a segment to the local queue. Reader
 * threads deliver output, so m_mutex guards the progress and last-line state, while completions
 * are queued back to this object's thread.
 */
#include "operations/remotesegments.h"

#include "ffmpegargs.h"
#include "operations/backgroundwork.h"
#include "operations/hostcall.h"
#include "operations/hostkeys.h"
#include "operations/hostleftovers.h"
#include "platform/workjournalfile.h"
#include "runner/childlauncher.h"
#include "runner/doscmdprocess.h"
#include "runner/linesplitter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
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
// parallel and what it started here get this long after SIGTERM before SIGKILL.
constexpr int kParallelKillMs = 1000;
// The least time a job on a host gets before parallel ends it.
constexpr int kJobTimeoutFloorSeconds = 300;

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
    // A tool that did not start or was ended by a signal yields -1, so callers need to test for 0
    // alone. The returned text is then the start error or whatever the tool had printed.
    const LaunchEnd end = runToEnd(program, args);
    *exitCode = end.started && end.signal == 0 ? end.exitCode : -1;
    return end.started ? QString::fromLocal8Bit(end.output) : end.startError;
}

// Splits milliseconds into whole seconds and a three-digit, zero-padded fraction: 61400 becomes
// "61.400" and 5 becomes "0.005". Without the padding 5 ms would read as half a second.
QString secondsText(qint64 ms)
{
    return QString::number(ms / 1000) + QLatin1Char('.') +
           QStringLiteral("%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace

// Filled on the background thread and handed to prepared() as a whole. A non-empty error means
// that cutting stopped early, so the pieces listed up to then are not used.
struct RemoteSegments::Prepared {
    QString error;
    qint64 clipStartMs = 0;
    QHash<int, QString> pieces; // the piece's file name of each host segment
};

RemoteSegments::RemoteSegments(QObject *parent) : QObject(parent)
{
    m_killTimer.setSingleShot(true);
    m_killTimer.setInterval(kParallelKillMs);
    connect(&m_killTimer, &QTimer::timeout, this, [this] {
        // The negative id addresses the whole process group, so the children of parallel end with
        // it. The test for an id above 1 matters: kill(0) would hit this program's own group and
        // kill(-1) every process it may signal.
        if (m_parallel && m_parallel->Running() && m_parallel->ProcessId() > 1)
            ::kill(-m_parallel->ProcessId(), SIGKILL);
    });
    m_cancelLimit.setSingleShot(true);
    m_cancelLimit.setInterval(kCancelCleanupMs);
    connect(&m_cancelLimit, &QTimer::timeout, this, [this] {
        // What has not answered by now is left to a later run or start (HostLeftovers).
        for (HostCall *c : std::as_const(m_calls))
            if (c && c->running())
                c->stop();
    });
}

RemoteSegments::~RemoteSegments()
{
    // The program goes while the run still works: what runs here ends with it, and the journal
    // keeps the hosts' folders for the next start.
    if (m_parallel && m_parallel->Running() && m_parallel->ProcessId() > 1)
        ::kill(-m_parallel->ProcessId(), SIGKILL);
    // Local encoders get the same group kill, since nothing will be left to take their completion.
    for (const auto &p : std::as_const(m_local))
        if (p->Running() && p->ProcessId() > 1)
            ::kill(-p->ProcessId(), SIGKILL);
    qDeleteAll(m_calls);
    qDeleteAll(m_closing);
}

// Takes the lock because reader threads rewrite these texts while a run works. A segment without
// progress yet, or one just moved to the local queue, gives an empty string.
QString RemoteSegments::progressLine(int k) const
{
    QMutexLocker lock(&m_mutex);
    return m_progress.value(k);
}

QString RemoteSegments::resultNote() const
{
    return hosts::hostEventsNote(int(m_fallback.size()), int(m_in.numbers.size()), m_events);
}

// The caller must already hold m_mutex, as parallelText() does; locking again here would deadlock.
// Size 2048 at 12 seconds gives "2048 time=12", the shape parallelText() takes apart again to keep
// one value while it updates the other. A size of 0 is stored as 1.
void RemoteSegments::setProgress(int k, qint64 seconds, qint64 size)
{
    m_progress[k] =
        QString::number(std::max<qint64>(size, 1)) + QStringLiteral(" time=") + QString::number(seconds);
}

// Creates the host's call object on first use and reuses it afterwards. start() fills the list
// with null entries, one per host, so the index is valid before any call exists.
HostCall *RemoteSegments::call(int i)
{
    if (!m_calls.at(i))
        m_calls[i] = new HostCall(this);
    return m_calls.at(i);
}

// Resets the state of an earlier run, then takes one of three ways: missing tools or no hosts, or
// an ssh configuration that cannot be written, send all numbers to the local queue; otherwise the
// hosts are asked. The journal record must precede the preflight, and the shares must be set
// before it too, because a host that fails there has its share encoded here.
void RemoteSegments::start(const RemoteSegmentsInput &input)
{
    m_in = input;
    m_running = true;
    m_canceled = false;
    m_ok = true;
    m_message.clear();
    m_fallback.clear();
    m_waiting.clear();
    m_remote.clear();
    m_events.clear();
    m_pieces.clear();
    m_asking = m_preparing = m_parallelStarted = m_cleaning = m_cleaned = m_finishing = false;
    qDeleteAll(m_calls);
    m_calls.clear();
    m_hosts = QList<HostState>(m_in.hosts.size());
    for (int i = 0; i < m_in.hosts.size(); ++i)
        m_calls << nullptr;
    {
        QMutexLocker lock(&m_mutex);
        m_progress.clear();
        m_lastLines.clear();
        m_untagged.clear();
        m_tail.clear();
    }
    m_remoteWorkDir = hosts::workFolderName(QRandomGenerator::global()->generate64());
    m_sshConfig = m_in.workFolder + QStringLiteral("ssh_config");
    m_controlFolder.clear();

    const QString hasParallel = QStandardPaths::findExecutable(m_in.parallelProgram);
    const QString hasSsh = QStandardPaths::findExecutable(m_in.sshProgram);
    const QString missing =
        hosts::missingToolMessage(!hasParallel.isEmpty() || QFileInfo(m_in.parallelProgram).isExecutable(),
                                  !hasSsh.isEmpty() || QFileInfo(m_in.sshProgram).isExecutable());
    if (!missing.isEmpty() || m_in.hosts.isEmpty()) {
        // Without the tools (or without a host) every host segment is encoded here.
        if (!missing.isEmpty())
            emit logLine(missing);
        for (int k : m_in.numbers)
            fallBack(k);
        maybeFinish();
        return;
    }
    m_controlFolder = sharedConnectionFolder();
    // The folder is made before the open, since the temporary file behind QSaveFile lives beside
    // its target. Nothing appears under the final name until commit() succeeds, so ssh cannot read
    // a half-written configuration.
    QSaveFile f(m_sshConfig);
    if (!QDir().mkpath(m_in.workFolder) || !f.open(QIODevice::WriteOnly) ||
        f.write(hosts::sshConfigText(m_in.hosts, m_in.identityFile, m_in.knownHostsFile, m_controlFolder)
                    .toUtf8()) < 0 ||
        !f.commit()) {
        emit logLine(QStringLiteral("Cannot write ") + m_sshConfig +
                     QStringLiteral(": the host segments are encoded here"));
        for (int k : m_in.numbers)
            fallBack(k);
        maybeFinish();
        return;
    }
    // Before anything reaches a host: a killed program leaves the hosts' folders named here.
    journal::Entry e;
    for (const hosts::RenderHost &h : std::as_const(m_in.hosts))
        e.hostWork << hosts::hostWorkRecord({h, m_in.identityFile, m_remoteWorkDir});
    recordUnfinished(this, e);

    // Each host's share by its slots, in the order of the list.
    qsizetype next = 0;
    for (int i = 0; i < m_in.hosts.size(); ++i)
        for (int s = 0; s < m_in.hosts.at(i).slotCount && next < m_in.numbers.size(); ++s)
            m_hosts[i].share << m_in.numbers.at(next++);
    // Segments beyond the total number of slots are dealt round the hosts. With slots 2 and 1 and
    // segments 1 to 5, the first loop gives {1, 2} and {3}; then index 3 goes to host 1 and index
    // 4 to host 0, ending with {1, 2, 5} and {3, 4}.
    for (; next < m_in.numbers.size(); ++next)
        m_hosts[next % m_in.hosts.size()].share << m_in.numbers.at(next);
    startPreflight();
}

// One argument list serves all remote jobs, derived from the first host segment's local command;
// piece, seek and length are supplied per segment in startParallel(). The numbers must not be
// empty, and they count from 1, hence the -1. "-progress pipe:1" produces the key=value lines that
// parallelText() reads.
QStringList RemoteSegments::remoteArgs() const
{
    // The segment's local command, with the piece for the clip, in today's ffmpeg's words.
    const Command &local = m_in.localCommands.at(m_in.numbers.first() - 1);
    const qmtools::FfmpegPlan mapped =
        qmtools::mapLegacyFfmpegArgs(toStd(hosts::remoteFfmpegArgs(local.arguments())));
    return QStringList{QStringLiteral("-nostdin"),  QStringLiteral("-hide_banner"),
                       QStringLiteral("-loglevel"), QStringLiteral("error"),
                       QStringLiteral("-nostats"),  QStringLiteral("-progress"),
                       QStringLiteral("pipe:1")} +
           toQt(mapped.args);
}

// A 100,000,000-byte clip in ten segments of 10 s gives 1,000,001 bytes per second; with two slots
// that is 2 * 2 * 13 * 1,000,001 = 52,000,052 bytes, plus a fixed 16 MiB. When the lengths add up
// to 0, the division is skipped and the fixed part alone remains.
qint64 RemoteSegments::bytesNeeded(int slotCount) const
{
    // A piece and its result at each slot at once, estimated from the clip's bytes per second.
    qint64 seconds = 0, longest = 0;
    for (const Segment &s : m_in.segments) {
        seconds += s.length;
        longest = std::max<qint64>(longest, s.length);
    }
    const qint64 clipBytes = QFileInfo(m_in.clipPath).size();
    const qint64 perSecond = seconds > 0 ? clipBytes / seconds + 1 : 0;
    return qint64(slotCount) * 2 * (longest + kPieceMarginSeconds) * perSecond + (16 << 20);
}

void RemoteSegments::startPreflight()
{
    m_asking = true;
    // The count is set in full before the first call starts, so an early answer cannot bring it to
    // zero while other hosts are still to be asked.
    m_pendingCalls = int(m_in.hosts.size());
    for (int i = 0; i < m_in.hosts.size(); ++i) {
        const QStringList leftovers = HostLeftovers::instance().foldersFor(m_in.hosts.at(i));
        call(i)->start(
            m_in.sshProgram,
            {QStringLiteral("-F"), m_sshConfig, hosts::hostAlias(i), hosts::preflightScript(true, leftovers)},
            m_in.answerMs, [this, i, leftovers](const HostCallEnd &e) {
                // The leftover folders were passed to the script, but they are struck off only
                // when the output reads as an answer. Otherwise they stay listed and can be tried
                // again.
                if (hosts::readPreflight(e.lines).answered)
                    HostLeftovers::instance().removed(m_in.hosts.at(i), leftovers);
                preflightEnded(i, e);
            });
    }
}

// Sorts the end of a host's call into timeout, connection failure or a real answer that is checked
// for encoders and space. Each path must lead to exactly one hostAnswered(), because that call
// counts down to preflightDone().
void RemoteSegments::preflightEnded(int i, const HostCallEnd &e)
{
    HostState &h = m_hosts[i];
    if (m_canceled) {
        hostAnswered(i);
        return;
    }
    if (e.timedOut) {
        h.problem = hosts::HostProblem::Timeout;
        // Rounded up to whole seconds, so a limit of 2500 ms is reported as 3 s.
        h.detail = QStringLiteral("logged in, but no answer within %1 s").arg((m_in.answerMs + 999) / 1000);
    } else if (e.exitCode == 255 || e.exitCode < 0) {
        // ssh itself exits with 255 when the connection fails; a negative value means there is no
        // exit code to judge. Other codes come from the script on the host.
        h.problem = hosts::connectionProblem(e.lines);
        h.detail = hosts::sshErrorText(e.lines, m_in.hosts.at(i).label(), m_in.knownHostsFile);
        // Returns without hostAnswered(): keyProblem() calls it once its key scan is back, and a
        // second call would end the preflight too soon.
        if (h.problem == hosts::HostProblem::KeyUnknown || h.problem == hosts::HostProblem::KeyChanged) {
            keyProblem(i, h.problem);
            return;
        }
    } else {
        h.problem = hosts::readiness(hosts::readPreflight(e.lines), hosts::encodersNeeded(remoteArgs()),
                                     bytesNeeded(m_in.hosts.at(i).slotCount), &h.detail);
    }
    hostAnswered(i);
}

// ssh refused the host's key: the fingerprints on file and offered now go into the event.
void RemoteSegments::keyProblem(int i, hosts::HostProblem sshSaid)
{
    // The host is copied because the scan answers later through a callback. Until then this host's
    // pending count stays open, which holds back preflightDone().
    const hosts::RenderHost host = m_in.hosts.at(i);
    scanHostKeys(this, host.host, host.port,
                 [this, i, host, sshSaid](const QList<hosts::HostKey> &offered, const QString &) {
                     const KnownHostsText file = readKnownHostsFile(m_in.knownHostsFile);
                     const QList<hosts::HostKey> known = hosts::knownKeysFor(file.text, host.host, host.port);
                     hosts::KeyState state = hosts::keyState(known, offered);
                     // With no keys offered there is nothing to compare with the file, so the
                     // verdict ssh gave decides between changed and unknown.
                     if (offered.isEmpty())
                         state = sshSaid == hosts::HostProblem::KeyChanged ? hosts::KeyState::Changed
                                                                           : hosts::KeyState::Unknown;
                     HostState &h = m_hosts[i];
                     h.problem = state == hosts::KeyState::Changed ? hosts::HostProblem::KeyChanged
                                                                   : hosts::HostProblem::KeyUnknown;
                     h.detail = keyProblemDetail(state, known, offered, host.label());
                     if (!file.error.isEmpty())
                         h.detail += QStringLiteral("; ") + file.error;
                     hostAnswered(i);
                 });
}

void RemoteSegments::hostAnswered(int i)
{
    // On a cancel the share is not queued, yet the countdown below still runs so that the
    // preflight can end. The redone count is set before sayEvent(), which copies it into the
    // event.
    if (m_hosts.at(i).problem != hosts::HostProblem::None && !m_canceled) {
        // Its share is encoded here, from now on.
        for (int k : m_hosts.at(i).share)
            fallBack(k);
        m_hosts[i].redone = int(m_hosts.at(i).share.size());
        sayEvent(i);
    }
    if (--m_pendingCalls == 0)
        preflightDone();
}

// Queues a segment for encoding here, at most once per run however many stages report it. Progress
// from the host is dropped, as the local encode starts from the beginning. One local encode is
// started at once if a slot is free, with at least one slot assumed; localEnded() works through
// the rest.
void RemoteSegments::fallBack(int k)
{
    if (m_fallback.contains(k))
        return;
    m_fallback << k;
    m_waiting << k;
    {
        QMutexLocker lock(&m_mutex);
        m_progress.remove(k);
    }
    if (!m_canceled && m_local.size() < std::max(1, m_in.localSlots))
        startNextLocal();
}

// Raises at most one event per host and run. The event copies the detail and redone count as they
// stand, so both must be final before this is called.
void RemoteSegments::sayEvent(int i)
{
    HostState &h = m_hosts[i];
    if (h.said || h.problem == hosts::HostProblem::None)
        return;
    h.said = true;
    hosts::HostEvent e;
    e.host = m_in.hosts.at(i).label();
    e.problem = h.problem;
    e.detail = h.detail;
    e.segmentsRedoneHere = h.redone;
    m_events << e;
    emit logLine(e.text());
    emit hostEvent(e);
}

void RemoteSegments::preflightDone()
{
    m_asking = false;
    if (m_canceled) {
        maybeFinish();
        return;
    }
    for (int i = 0; i < m_hosts.size(); ++i)
        if (m_hosts.at(i).problem == hosts::HostProblem::None) {
            m_hosts[i].used = true;
            m_remote << m_hosts.at(i).share;
        }
    // The shares can interleave, such as {1, 2, 5} and {3, 4}, so they are sorted into segment
    // order. From here on the position in m_remote is the job's sequence number in parallel: job n
    // is m_remote.at(n - 1). The list must therefore stay unchanged until parallelEnded() has read
    // the results.
    std::sort(m_remote.begin(), m_remote.end());
    if (m_remote.isEmpty()) {
        maybeFinish();
        return;
    }
    m_preparing = true;
    // The background step works on copies, so it touches no member of this object while the main
    // thread goes on.
    const RemoteSegmentsInput in = m_in;
    const QList<int> numbers = m_remote;
    runInBackground<Prepared>(
        this,
        [in, numbers] {
            Prepared p;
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
            // Rounds to the nearest millisecond, so "1.4" becomes 1400. Text that is not a number,
            // and a negative start, count as 0.
            p.clipStartMs = ok && startSeconds > 0 ? qint64(startSeconds * 1000 + 0.5) : 0;
            for (int k : numbers) {
                const Segment &s = in.segments.at(k - 1);
                const qint64 from = hosts::segmentStartSeconds(s.startText);
                // From the key frame before the segment's start to a little past its end, with the
                // clip's own time stamps.
                QString out;
                // Matroska is the second try for streams the MOV container does not accept. A
                // failed try's file is removed, and success requires both exit code 0 and a file
                // of at least two bytes.
                for (const QString &ext : {QStringLiteral(".mov"), QStringLiteral(".mkv")}) {
                    const QString piece = in.workFolder + hosts::pieceName(k, ext);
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
                // One segment without a piece ends the whole step, and prepared() then moves all
                // remote segments to the local queue. The message carries the output of the last
                // container tried.
                if (!p.pieces.contains(k)) {
                    p.error =
                        QStringLiteral("The piece of segment %1 could not be cut: ").arg(k) + out.trimmed();
                    return p;
                }
            }
            return p;
        },
        [this](Prepared p) { prepared(p); });
}

void RemoteSegments::prepared(const Prepared &p)
{
    m_preparing = false;
    if (m_canceled) {
        maybeFinish();
        return;
    }
    if (!p.error.isEmpty()) {
        emit logLine(p.error + QStringLiteral(": the host segments are encoded here"));
        for (int k : std::as_const(m_remote))
            fallBack(k);
        m_remote.clear();
        maybeFinish();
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
    // A job log from an earlier run would otherwise be read by parallelEnded() as results of this
    // one.
    QFile::remove(run.jobLogFile);
    run.remoteWorkDir = m_remoteWorkDir;
    // A host that takes no part keeps its place with 0 slots, so that positions still match the
    // host indexes behind the aliases.
    for (int i = 0; i < m_in.hosts.size(); ++i)
        run.hostSlots << (m_hosts.at(i).used ? m_in.hosts.at(i).slotCount : 0);
    run.ffmpegArgs = remoteArgs();
    // A host that takes the piece but never finishes (a hung ffmpeg, a stalled disk) has its job
    // ended: twenty times the segment's length is far beyond any real encode.
    qint64 longest = 0;
    for (int k : std::as_const(m_remote))
        longest = std::max<qint64>(longest, m_in.segments.at(k - 1).length);
    // For a longest segment of 60 s the limit is 20 * 60 + 60 = 1260 s; for 10 s the sum is 260,
    // so the floor of 300 applies.
    run.jobTimeoutSeconds = int(std::max<qint64>(kJobTimeoutFloorSeconds, 20 * longest + 60));
    for (int k : std::as_const(m_remote)) {
        const Segment &s = m_in.segments.at(k - 1);
        hosts::RemoteSegment r;
        r.number = k;
        r.pieceName = m_pieces.value(k);
        r.outputName = hosts::outputName(k, m_in.outputExtension);
        // The pieces keep the clip's time stamps, so a clip starting at 1400 ms and a segment at
        // 60000 ms give the seek "61.400".
        r.seekText = secondsText(m_clipStartMs + hosts::segmentStartMs(s.startText));
        r.lengthText = s.lengthText.isEmpty() ? QString::number(s.length) : s.lengthText;
        run.segments << r;
        // A result left under this name could later pass for the returned one, as parallelEnded()
        // looks at the file's presence and size.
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
    // The callback merely queues parallelEnded(), which then runs on this object's thread after
    // the runner has left its own completion.
    m_parallel->OnProcessComplete = [self](TDosCmdProcess &) {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->parallelEnded();
            },
            Qt::QueuedConnection);
    };
    m_parallelStarted = true;
    if (!m_parallel->Execute()) {
        m_parallelStarted = false;
        m_parallel.reset();
        emit logLine(QStringLiteral("GNU parallel could not start: the host segments are encoded here"));
        for (int k : std::as_const(m_remote))
            fallBack(k);
        m_remote.clear();
        maybeFinish();
    }
}

// Called on the parallel runner's reader thread.
void RemoteSegments::parallelText(const QByteArray &chunk)
{
    // The lock is held for the whole chunk, covering m_tail as well as the progress texts. A chunk
    // may end inside a line; the rest waits in m_tail for the next one. Sequence numbers are
    // looked up in m_remote, which relies on the list not changing while parallel runs.
    QMutexLocker lock(&m_mutex);
    m_tail += chunk;
    qsizetype end;
    while ((end = m_tail.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_tail.left(end)).trimmed();
        m_tail.remove(0, end + 1);
        const std::optional<hosts::TaggedLine> tagged = hosts::readTaggedLine(line);
        if (!tagged || tagged->sequence > m_remote.size()) {
            // parallel's own words (a transfer that failed, a host it could not use).
            if (!line.isEmpty()) {
                m_untagged << line;
                if (m_untagged.size() > 16)
                    m_untagged.removeFirst();
            }
            continue;
        }
        const int k = m_remote.at(tagged->sequence - 1);
        const QString &t = tagged->text;
        // "out_time_us=12500000" becomes 12 whole seconds, with the size taken over from the
        // stored text. "total_size=4096" then keeps those seconds and gives "4096 time=12". Values
        // that are not numbers read as 0.
        if (t.startsWith(QLatin1String("out_time_us="))) {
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
            // Reached by lines that do not look like a bare key=value pair; "progress=continue",
            // for instance, is dropped. The last eight are kept to explain a failure.
            QStringList &last = m_lastLines[k];
            last << t;
            if (last.size() > 8)
                last.removeFirst();
        }
    }
    // An unfinished line beyond 64 KiB is discarded, so output without line ends cannot grow the
    // buffer without limit.
    if (m_tail.size() > 65536)
        m_tail.clear();
}

void RemoteSegments::parallelEnded()
{
    m_killTimer.stop();
    if (m_parallel) {
        // Released later, never inside its own completion.
        std::shared_ptr<TDosCmdProcess> p(m_parallel.release());
        QMetaObject::invokeMethod(
            this, [p] {}, Qt::QueuedConnection);
    }
    QFile log(m_in.workFolder + QStringLiteral("joblog"));
    // An unreadable log counts as no rows, so no segment is taken as done and each is encoded
    // here.
    const QList<hosts::JobLogRow> rows = log.open(QIODevice::ReadOnly)
                                             ? hosts::readJobLog(QString::fromUtf8(log.readAll()))
                                             : QList<hosts::JobLogRow>{};
    const auto hostIndex = [](const QString &alias) {
        for (int i = 0; i < hosts::kMaxRunSegments; ++i)
            if (hosts::hostAlias(i) == alias)
                return i;
        return -1;
    };
    const auto hostLabel = [&](const QString &alias) {
        const int i = hostIndex(alias);
        return i >= 0 && i < m_in.hosts.size() ? m_in.hosts.at(i).label() : alias;
    };
    for (const hosts::JobLogRow &r : rows)
        if (r.sequence >= 1 && r.sequence <= m_remote.size())
            emit logLine(
                QStringLiteral("Segment %1 on render host %2: %3")
                    .arg(m_remote.at(r.sequence - 1))
                    .arg(hostLabel(r.host),
                         r.exitValue == 0 && r.signal == 0
                             ? QStringLiteral("done")
                             : QStringLiteral("failed (exit %1, signal %2)").arg(r.exitValue).arg(r.signal)));
    if (m_canceled) {
        startCleanup();
        return;
    }
    QList<int> failedHosts;
    for (int seq = 1; seq <= m_remote.size(); ++seq) {
        const int k = m_remote.at(seq - 1);
        const QString returned = m_in.workFolder + hosts::outputName(k, m_in.outputExtension);
        bool done = false;
        // The log may hold several rows for one job. One successful row is enough, while the last
        // row names the host and exit value used if the segment failed.
        const hosts::JobLogRow *lastTry = nullptr;
        for (const hosts::JobLogRow &r : rows)
            if (r.sequence == seq) {
                done = done || (r.exitValue == 0 && r.signal == 0);
                lastTry = &r;
            }
        // The old file is removed first because QFile::rename() does not overwrite. If the move
        // fails, the segment goes on below as failed and is encoded here.
        if (done && QFileInfo(returned).size() >= 2) {
            QFile::remove(m_in.segmentPaths.at(k - 1));
            if (QFile::rename(returned, m_in.segmentPaths.at(k - 1)))
                continue;
        }
        QStringList last;
        {
            QMutexLocker lock(&m_mutex);
            last = m_lastLines.value(k) + m_untagged;
        }
        // The host that had it last is the one named; without a try on record, the first host
        // that took part.
        int i = lastTry ? hostIndex(lastTry->host) : -1;
        if (i < 0 || i >= m_hosts.size())
            for (int j = 0; j < m_hosts.size() && i < 0; ++j)
                if (m_hosts.at(j).used)
                    i = j;
        const QString why =
            QStringLiteral("Segment %1 failed on %2%3: it is encoded here")
                .arg(k)
                .arg(i >= 0 ? m_in.hosts.at(i).label() : QStringLiteral("every render host"),
                     m_lastLines.value(k).isEmpty()
                         ? QString()
                         : QStringLiteral(" (") + m_lastLines.value(k).last() + QLatin1Char(')'));
        emit logLine(why);
        if (i >= 0) {
            HostState &h = m_hosts[i];
            // A host keeps the first problem found for it, while redone grows with each of its
            // failed segments. Without a row in the log, 255 stands in for the exit value.
            if (h.problem == hosts::HostProblem::None) {
                h.problem = hosts::segmentProblem(lastTry ? lastTry->exitValue : 255, last,
                                                  lastTry ? lastTry->signal : 0);
                if (!last.isEmpty())
                    h.detail = last.last();
            }
            ++h.redone;
            if (!failedHosts.contains(i))
                failedHosts << i;
        }
        fallBack(k);
    }
    // Events wait until all segments are judged: sayEvent() speaks once per host, so calling it
    // inside the loop would freeze the redone count at the first failure.
    for (int i : std::as_const(failedHosts))
        sayEvent(i);
    startCleanup();
}

void RemoteSegments::startNextLocal()
{
    if (m_canceled || m_waiting.isEmpty())
        return;
    const int k = m_waiting.takeFirst();
    auto p = std::make_shared<TDosCmdProcess>();
    p->CmdLine = m_in.localCommands.at(k - 1);
    // Each process has its own splitter, shared with the callback, so lines cut across chunks are
    // joined per encoder. ffmpeg's "time=" lines are stored as they are, which gives
    // progressLine() the same key as the remote form.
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
    // Entered before Execute() so that the slot counts as taken and localEnded() can find the
    // runner.
    m_local.insert(k, p);
    emit logLine(QStringLiteral("Segment %1 here: ").arg(k) + p->CmdLine.displayText());
    // A failed start is queued as an end like any other. Calling localEnded() directly would start
    // the next segment from inside this one, nesting deeper with each failure.
    if (!p->Execute()) {
        emit logLine(QStringLiteral("Segment %1 could not start here").arg(k));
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
    // Fills all free slots, since fallBack() starts at most one encode per call. After a cancel
    // nothing new starts, but the end is still reported to maybeFinish().
    while (!m_canceled && !m_waiting.isEmpty() && m_local.size() < std::max(1, m_in.localSlots))
        startNextLocal();
    maybeFinish();
}

} // namespace qm
