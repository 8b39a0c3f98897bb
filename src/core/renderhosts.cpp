/*
 * Turns the user's list of render hosts into the commands that spread ffmpeg segments over ssh,
 * and reads back what those commands print. The host text is parsed into RenderHost entries, and
 * their list index becomes the ssh alias that the settings file, the check and the parallel
 * command line all share. Scripts sent to a host mark their answers with QM_ words, which
 * readPreflight collects and readiness judges before segments are planned. Afterwards the job log
 * and last output lines are sorted into a HostProblem, which the text functions put into words.
 * The functions run nothing themselves: they build or read text and keep no state between calls.
 */
#include "core/renderhosts.h"

#include "core/timerules.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace qm::hosts
{

namespace
{

// What an ssh settings file and ssh itself take without surprises: a user name never starts with
// '-' (ssh would read an option), a host is a plain name, an IPv4 address or a bracketed IPv6 one.
const QRegularExpression &userPattern()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]{0,63}$"));
    return re;
}

// At most 253 characters, the first a letter or digit. A leading '-' would let ssh take the host
// for an option, and a colon is left out because it separates the port.
const QRegularExpression &hostPattern()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9.-]{0,252})$"));
    return re;
}

// Looks at the characters and the length only, not at the grouping. 45 characters fit the longest
// written form, one with an IPv4 tail.
const QRegularExpression &ipv6Pattern()
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f:.]{2,45}$"));
    return re;
}

// True for a control character, tabs included. Besides guarding the ssh settings file, this makes
// readHostWorkRecord turn down a key path with a tab in it.
bool breaksConfigLine(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// Text for a value of the ssh settings file, in double quotes (paths may hold blanks). A line
// break would start a setting of its own: such a value never gets here.
QString configQuoted(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

// Splits one word into user, host and port, checking each part before it can reach the ssh
// settings file. On failure error holds the reason without a line number, which parseRenderHosts
// adds. Parts that are not written keep the defaults of RenderHost.
std::optional<RenderHost> parseHostWord(const QString &word, QString &error)
{
    RenderHost h;
    QString rest = word;
    // The last '@' splits, so "a@b@host" gives the user "a@b", which the pattern refuses. "@host"
    // gives an empty user and is refused too, while a word without '@' just leaves the user empty.
    if (const qsizetype at = rest.lastIndexOf(QLatin1Char('@')); at >= 0) {
        h.user = rest.left(at);
        rest = rest.mid(at + 1);
        if (!userPattern().match(h.user).hasMatch()) {
            error =
                QStringLiteral("the user name \"%1\" holds characters a user name cannot hold").arg(h.user);
            return std::nullopt;
        }
    }
    QString portText;
    // The brackets keep the colons of an IPv6 address apart from the one before the port:
    // "[::1]:22" gives host "::1" and port text "22". Without brackets the first colon splits, so
    // "fe80::1" becomes host "fe80" with port text ":1" and fails the port check.
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0) {
            error = QStringLiteral("an IPv6 address needs its closing ]");
            return std::nullopt;
        }
        h.host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':'))) {
                error = QStringLiteral("only :port may follow an IPv6 address");
                return std::nullopt;
            }
            portText = after.mid(1);
        }
        if (!ipv6Pattern().match(h.host).hasMatch()) {
            error = QStringLiteral("\"%1\" is not an IPv6 address").arg(h.host);
            return std::nullopt;
        }
    } else {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        h.host = colon >= 0 ? rest.left(colon) : rest;
        if (colon >= 0)
            portText = rest.mid(colon + 1);
        if (!hostPattern().match(h.host).hasMatch()) {
            error = h.host.isEmpty() ? QStringLiteral("no host name")
                                     : QStringLiteral("\"%1\" is not a host name or address").arg(h.host);
            return std::nullopt;
        }
    }
    // Null means no colon was written and the default port stays. "host:" gives an empty text that
    // is not null, so it goes on to the number check and is reported instead of silently taking
    // the default.
    if (!portText.isNull()) {
        bool ok = false;
        const int port = portText.toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            error = QStringLiteral("the port \"%1\" is not a number from 1 to 65535").arg(portText);
            return std::nullopt;
        }
        h.port = port;
    }
    return h;
}

} // namespace

// The port is written even when it is the default, and IPv6 addresses get their brackets back,
// e.g. "bob@[fe80::1]:22". parseRenderHosts must be able to read this form again, because
// hostWorkRecord stores it. The slot count is not part of it.
QString RenderHost::label() const
{
    const QString address =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return (user.isEmpty() ? QString() : user + QLatin1Char('@')) + address + QLatin1Char(':') +
           QString::number(port);
}

// Reads one host a line and goes on after a bad one, so the result can hold both usable hosts and
// errors. Blank lines and lines starting with '#' are skipped. The order of the text is kept, and
// a host written twice is entered twice.
HostList parseRenderHosts(const QString &text)
{
    HostList list;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        const auto fail = [&](const QString &why) {
            list.errors << QStringLiteral("Line %1: %2").arg(i + 1).arg(why);
        };
        // A '#' only starts a comment at the beginning of a line, so a remark behind the slots
        // ends here as too many words.
        if (words.size() > 2) {
            fail(QStringLiteral("write one host a line as user@host[:port] [slots]"));
            continue;
        }
        QString error;
        std::optional<RenderHost> host = parseHostWord(words.first(), error);
        if (!host) {
            fail(error);
            continue;
        }
        if (words.size() == 2) {
            bool ok = false;
            const int slotCount = words.at(1).toInt(&ok);
            if (!ok || slotCount < 1 || slotCount > kMaxHostSlots) {
                fail(QStringLiteral("the slots \"%1\" are not a number from 1 to %2")
                         .arg(words.at(1))
                         .arg(kMaxHostSlots));
                continue;
            }
            host->slotCount = slotCount;
        }
        list.hosts << *host;
    }
    return list;
}

int totalSlots(const QList<RenderHost> &hosts)
{
    int slotCount = 0;
    for (const RenderHost &h : hosts)
        slotCount += h.slotCount;
    return slotCount;
}

// The number of segments a run is cut into: one for each local core and one for each host slot.
// With 8 cores and hosts of 4 and 6 slots that is 18, unless kMaxRunSegments is lower. An unknown
// core count of 0 still counts as one local segment.
int renderHostSegments(int localCores, const QList<RenderHost> &hosts)
{
    return std::min(kMaxRunSegments, std::max(1, localCores) + totalSlots(hosts));
}

// coreChoiceSegments reads the number back out of this very text, so the wording here and its
// pattern have to change together.
QString coreChoiceText(int segments)
{
    return QStringLiteral("All cores + render hosts (%1 slots)").arg(segments);
}

bool isCoreChoiceText(const QString &text)
{
    return coreChoiceSegments(text) > 0;
}

// Returns the number in a text made by coreChoiceText, e.g. 18 for "All cores + render hosts (18
// slots)". Any other text gives 0, and so does a number too large for int, so isCoreChoiceText is
// false for both.
int coreChoiceSegments(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^All cores \\+ render hosts \\((\\d+) slots\\)$"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Index 0 is "qmhost1". The index is the host's place in the list given to sshConfigText, so the
// check and the parallel run must count over that same list or they would reach another machine.
QString hostAlias(int index)
{
    return QStringLiteral("qmhost%1").arg(index + 1);
}

// Writes one Host block for each entry, so that later commands need only the alias and the file.
// User, port, key and trust rules are then the same for the check and for the run.
QString sshConfigText(const QList<RenderHost> &hosts, const QString &identityFile,
                      const QString &knownHostsFile, const QString &controlFolder)
{
    QString text;
    for (int i = 0; i < hosts.size(); ++i) {
        const RenderHost &h = hosts.at(i);
        text += QStringLiteral("Host ") + hostAlias(i) + QLatin1Char('\n');
        text += QStringLiteral("  HostName ") + h.host + QLatin1Char('\n');
        text += QStringLiteral("  Port %1\n").arg(h.port);
        if (!h.user.isEmpty())
            text += QStringLiteral("  User ") + h.user + QLatin1Char('\n');
        // Without a usable key path both lines are left out and ssh picks its keys as usual. With
        // one, IdentitiesOnly keeps ssh from also offering the agent's other keys, which could use
        // up the server's login attempts.
        if (!identityFile.isEmpty() && !breaksConfigLine(identityFile)) {
            text += QStringLiteral("  IdentityFile ") + configQuoted(identityFile) + QLatin1Char('\n');
            text += QStringLiteral("  IdentitiesOnly yes\n");
        }
        // ssh must fail rather than ask for a password or passphrase, since a prompt inside a
        // parallel job would leave it waiting for an answer.
        text += QStringLiteral("  BatchMode yes\n");
        text += QStringLiteral("  ConnectTimeout %1\n").arg(kConnectTimeoutSeconds);
        // Only a key the user trusted (Check, or quillmoor hosts --trust) is accepted; ssh itself
        // writes nothing into the file.
        text += QStringLiteral("  StrictHostKeyChecking yes\n");
        // Together with the lines around it this makes the given file the one source of trusted
        // keys: the system-wide list is switched off, and UpdateHostKeys keeps ssh from adding
        // further keys the server offers.
        text += QStringLiteral("  UserKnownHostsFile ") + configQuoted(knownHostsFile) + QLatin1Char('\n');
        text += QStringLiteral("  GlobalKnownHostsFile none\n");
        text += QStringLiteral("  UpdateHostKeys no\n");
        text += QStringLiteral("  CheckHostIP no\n");
        text += QStringLiteral("  ForwardAgent no\n");
        text += QStringLiteral("  ServerAliveInterval 15\n");
        // With a control folder, the many connections of a run to one host share a single login,
        // which stays open for 30 seconds after its last use. %C is filled in by ssh with a hash
        // of the connection's details, giving each host a socket of its own with a name of fixed
        // length.
        if (!controlFolder.isEmpty()) {
            text += QStringLiteral("  ControlMaster auto\n");
            text += QStringLiteral("  ControlPath ") + configQuoted(controlFolder + QStringLiteral("/%C")) +
                    QLatin1Char('\n');
            text += QStringLiteral("  ControlPersist 30\n");
        }
    }
    return text;
}

// The index must be the host's place in the list the settings file was written from. The script is
// asked for without its sweep, so a check deletes nothing on the host.
Command hostCheckCommand(const QString &sshConfigFile, int index)
{
    Command c(QStringLiteral("ssh"));
    c.arg(QStringLiteral("-F")).path(sshConfigFile).arg(hostAlias(index));
    // A fixed text of ours: the only remote command the check runs.
    c.arg(preflightScript(false));
    return c;
}

// Picks the most helpful sentence for a failed connection: first the host key problems, then a
// refused login, then ssh's own words.
QString sshErrorText(const QStringList &lines, const QString &label, const QString &knownHostsFile)
{
    const QString all = lines.join(QLatin1Char('\n'));
    switch (connectionProblem(lines)) {
    case HostProblem::KeyChanged:
        return QStringLiteral("Refused: the host key of %1 has changed since it was trusted (another machine "
                              "answers, or it was reinstalled). If the change is expected, trust the new key")
            .arg(label);
    case HostProblem::KeyUnknown:
        return QStringLiteral("Refused: the host key of %1 is not known yet (%2 holds the trusted keys)")
            .arg(label, knownHostsFile);
    default:
        break;
    }
    if (all.contains(QLatin1String("Permission denied")))
        return QStringLiteral(
                   "The account on %1 does not accept the key (Permission denied): add the public key to "
                   "its ~/.ssh/authorized_keys")
            .arg(label);
    // Searched from the end because the last message is usually the one that ended the attempt,
    // while banners and warnings come earlier. If no line looks like a connection error, the last
    // line that is not blank is shown.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString l = lines.at(i).trimmed();
        if (l.startsWith(QLatin1String("ssh:")) || l.contains(QLatin1String("Connection")) ||
            l.contains(QLatin1String("timed out")))
            return l;
    }
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (!lines.at(i).trimmed().isEmpty())
            return lines.at(i).trimmed();
    return QStringLiteral("ssh ended without a word");
}

// Sums up a check in one line for the user. If ssh itself failed, the problem and text come from
// its messages. Otherwise the line lists what was found, e.g. "bob@a:22: reachable, ffmpeg 6.1, 4
// slots". The slot count is only shown, not tested.
HostCheckResult readHostCheck(const RenderHost &host, int slotCount, const QStringList &lines, int exitCode,
                              const QString &knownHostsFile)
{
    HostCheckResult r;
    const Preflight p = readPreflight(lines);
    r.ffmpegVersion = p.ffmpegVersion;
    r.hasRsync = p.hasRsync;
    // ssh ends with 255 for its own failures; any other code came from the remote command.
    r.reachable = exitCode != 255 && exitCode >= 0;
    const QString label = host.label();
    if (!r.reachable) {
        r.problem = connectionProblem(lines);
        r.message = label + QStringLiteral(": ") + sshErrorText(lines, label, knownHostsFile);
        return r;
    }
    QStringList parts{label + QStringLiteral(": reachable")};
    parts << (r.ffmpegVersion.isEmpty()
                  ? QStringLiteral("ffmpeg not found (install the ffmpeg package there)")
                  : QStringLiteral("ffmpeg ") + r.ffmpegVersion);
    if (!r.hasRsync)
        parts << QStringLiteral("rsync not found (install the rsync package there)");
    // NoFfmpeg stands for a missing rsync as well, because a run needs both. A host can therefore
    // be reachable and still have a problem.
    if (!p.hasFfmpeg || !p.hasRsync)
        r.problem = HostProblem::NoFfmpeg;
    parts << QStringLiteral("%1 slot%2").arg(slotCount).arg(slotCount == 1 ? QString() : QStringLiteral("s"));
    r.message = parts.join(QStringLiteral(", "));
    return r;
}

// Has no default case, so a compiler with switch warnings on can point out a new HostProblem that
// was forgotten here. A value outside the enum gives an empty text.
QString problemWord(HostProblem problem)
{
    switch (problem) {
    case HostProblem::None:
        return QStringLiteral("none");
    case HostProblem::Unreachable:
        return QStringLiteral("unreachable");
    case HostProblem::Refused:
        return QStringLiteral("refused");
    case HostProblem::KeyUnknown:
        return QStringLiteral("key-unknown");
    case HostProblem::KeyChanged:
        return QStringLiteral("key-changed");
    case HostProblem::NoFfmpeg:
        return QStringLiteral("no-ffmpeg");
    case HostProblem::CannotEncode:
        return QStringLiteral("cannot-encode");
    case HostProblem::DiskFull:
        return QStringLiteral("disk-full");
    case HostProblem::Timeout:
        return QStringLiteral("timeout");
    case HostProblem::Lost:
        return QStringLiteral("lost");
    case HostProblem::EncodeFailed:
        return QStringLiteral("encode-failed");
    }
    return {};
}

// Each text is the rest of a sentence that starts with the host's name, as HostEvent::text and
// hostEventsNote build it, so a new one has to begin with a verb.
QString problemText(HostProblem problem)
{
    switch (problem) {
    case HostProblem::None:
        return QStringLiteral("took its segments");
    case HostProblem::Unreachable:
        return QStringLiteral("could not be reached");
    case HostProblem::Refused:
        return QStringLiteral("refused the ssh key");
    case HostProblem::KeyUnknown:
        return QStringLiteral("was refused: its host key is not trusted yet");
    case HostProblem::KeyChanged:
        return QStringLiteral("was refused: its host key has changed");
    case HostProblem::NoFfmpeg:
        return QStringLiteral("has no ffmpeg or rsync");
    case HostProblem::CannotEncode:
        return QStringLiteral("has an ffmpeg that cannot encode the output");
    case HostProblem::DiskFull:
        return QStringLiteral("has no room left on its disk");
    case HostProblem::Timeout:
        return QStringLiteral("did not answer in time");
    case HostProblem::Lost:
        return QStringLiteral("was lost during the run");
    case HostProblem::EncodeFailed:
        return QStringLiteral("failed to encode its segments");
    }
    return {};
}

// For example "render host bob@a:22 was lost during the run (no answer): 3 segments were encoded
// here". The detail and the segment count drop out when they are empty or zero.
QString HostEvent::text() const
{
    QString t = QStringLiteral("render host ") + host + QLatin1Char(' ') + problemText(problem);
    if (!detail.isEmpty())
        t += QStringLiteral(" (") + detail + QLatin1Char(')');
    if (segmentsRedoneHere > 0)
        t += QStringLiteral(": %1 segment%2 encoded here")
                 .arg(segmentsRedoneHere)
                 .arg(segmentsRedoneHere == 1 ? QStringLiteral(" was") : QStringLiteral("s were"));
    return t;
}

// Joins all events into one note, e.g. "3 of 10 render host segments were encoded here: a was lost
// during the run; b refused the ssh key". Without events the note is empty, whatever redone says.
QString hostEventsNote(int redone, int remoteSegments, const QList<HostEvent> &events)
{
    if (events.isEmpty())
        return {};
    QStringList why;
    for (const HostEvent &e : events)
        why << e.host + QLatin1Char(' ') + problemText(e.problem);
    return QStringLiteral("%1 of %2 render host segments were encoded here: ")
               .arg(redone)
               .arg(remoteSegments) +
           why.join(QStringLiteral("; "));
}

// Builds the shell text that asks a host what it has. Each answer starts with a QM_ word that
// readPreflight knows, so login banners in between do no harm. QM_END is printed last, and its
// absence shows that the script was cut off. The sweep goes first, so the free space is measured
// after old folders are gone.
QString preflightScript(bool sweep, const QStringList &leftovers)
{
    QString s;
    if (sweep) {
        // Our folders a run left more than a day ago (a crash, a lost connection), and those the
        // journal of a killed session named.
        s += QStringLiteral("find . -maxdepth 1 -type d -name '.quillmoor-work-*' -mmin +1440 "
                            "-exec rm -rf -- {} + 2>/dev/null; ");
        // Names from a journal end up in a shell command that deletes, so only those of the exact
        // work folder form are taken, each one once.
        QStringList named;
        for (const QString &f : leftovers)
            if (isWorkFolderName(f) && !named.contains(f))
                named << f;
        // Whatever still works in them goes with them (a killed session's encodes).
        for (const QString &f : std::as_const(named))
            s += cleanupScript(f) + QStringLiteral("; ");
    }
    s += QStringLiteral(
        "if command -v ffmpeg >/dev/null 2>&1; then echo \"QM_FFMPEG $(ffmpeg -hide_banner -version 2>&1 | "
        "head -n 1)\"; ffmpeg -hide_banner -encoders 2>/dev/null | sed 's/^/QM_ENC /'; fi; "
        "command -v rsync >/dev/null 2>&1 && echo QM_RSYNC; "
        "echo \"QM_DF $(df -Pk . 2>/dev/null | tail -n 1)\"; echo QM_END");
    return s;
}

// Collects the marked lines of preflightScript in whatever order they come and ignores the rest.
// Fields whose line is missing keep their defaults, which readiness then judges.
Preflight readPreflight(const QStringList &lines)
{
    Preflight p;
    static const QRegularExpression ffmpegLine(QStringLiteral("^QM_FFMPEG ffmpeg version (\\S+)"));
    static const QRegularExpression encoderLine(QStringLiteral("^QM_ENC\\s+[VAS][A-Z.]{5}\\s+(\\S+)"));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("QM_FFMPEG"))) {
            p.hasFfmpeg = true;
            if (const QRegularExpressionMatch m = ffmpegLine.match(line); m.hasMatch())
                p.ffmpegVersion = m.captured(1);
        } else if (const QRegularExpressionMatch m = encoderLine.match(line); m.hasMatch()) {
            // The head of ffmpeg's encoder list explains its flags in lines such as "V..... =
            // Video". They match the pattern too, with "=" where the encoder's name would be.
            if (m.captured(1) != QLatin1String("="))
                p.encoders << m.captured(1);
        } else if (line == QLatin1String("QM_RSYNC")) {
            p.hasRsync = true;
        } else if (line.startsWith(QLatin1String("QM_DF"))) {
            // "Filesystem 1024-blocks Used Available Capacity Mounted-on": Available is the third
            // word from the end (a file system's name may hold blanks, its mount point too rarely).
            const QStringList w =
                line.mid(5).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            bool ok = false;
            // For "/dev/sda1 1000 400 600 40% /" the six words give w.at(3), 600 blocks of 1024
            // bytes, so 614400 bytes. With fewer words or no number, freeBytes keeps its default.
            const qint64 kb = w.size() >= 6 ? w.at(w.size() - 3).toLongLong(&ok) : 0;
            if (ok && kb >= 0)
                p.freeBytes = kb * 1024;
        } else if (line == QLatin1String("QM_END")) {
            p.answered = true;
        }
    }
    return p;
}

// Lists the encoders named in an argument list, each once: "-vcodec libx264 -c:a aac" gives
// libx264 and aac. "copy" needs no encoder, and a value starting with '{' is a placeholder, not a
// name. The result goes to readiness as the list the host must offer.
QStringList encodersNeeded(const QStringList &ffmpegArgs)
{
    static const QStringList options{QStringLiteral("-vcodec"),  QStringLiteral("-acodec"),
                                     QStringLiteral("-c:v"),     QStringLiteral("-c:a"),
                                     QStringLiteral("-codec:v"), QStringLiteral("-codec:a")};
    QStringList out;
    for (qsizetype i = 0; i + 1 < ffmpegArgs.size(); ++i) {
        const QString &a = ffmpegArgs.at(i);
        const QString &v = ffmpegArgs.at(i + 1);
        if (options.contains(a) && v != QLatin1String("copy") && !v.startsWith(QLatin1Char('{')) &&
            !out.contains(v))
            out << v;
    }
    return out;
}

// Sorts ssh's messages by their fixed wording. Anything not recognised counts as Unreachable, so
// call it only when the connection is known to have failed.
HostProblem connectionProblem(const QStringList &lines)
{
    const QString all = lines.join(QLatin1Char('\n'));
    // Must come first: after a changed key ssh also prints "Host key verification failed", which
    // would otherwise be reported as a key that is merely unknown.
    if (all.contains(QLatin1String("REMOTE HOST IDENTIFICATION HAS CHANGED")))
        return HostProblem::KeyChanged;
    if (all.contains(QLatin1String("host key is known for")) ||
        all.contains(QLatin1String("Host key verification failed")))
        return HostProblem::KeyUnknown;
    if (all.contains(QLatin1String("Permission denied")) ||
        all.contains(QLatin1String("Too many authentication")))
        return HostProblem::Refused;
    return HostProblem::Unreachable;
}

// Decides whether a host may take part, and stops at the first obstacle: no full answer, a missing
// program, a missing encoder, too little space. detail must point to a string, and it is written
// only when a problem is returned.
HostProblem readiness(const Preflight &p, const QStringList &encoders, qint64 bytesNeeded, QString *detail)
{
    if (!p.answered) {
        *detail = QStringLiteral("the readiness check did not finish");
        return HostProblem::Timeout;
    }
    if (!p.hasFfmpeg || !p.hasRsync) {
        *detail = !p.hasFfmpeg ? QStringLiteral("install the ffmpeg package there")
                               : QStringLiteral("install the rsync package there");
        return HostProblem::NoFfmpeg;
    }
    QStringList missing;
    for (const QString &e : encoders)
        if (!p.encoders.contains(e))
            missing << e;
    if (!missing.isEmpty()) {
        *detail = QStringLiteral("ffmpeg %1 there has no %2")
                      .arg(p.ffmpegVersion, missing.join(QStringLiteral(", ")));
        return HostProblem::CannotEncode;
    }
    // A negative freeBytes skips this test. In the text the free space is rounded down and the
    // need rounded up, so the two numbers always differ: 1048576 bytes free and 1048577 needed
    // read "1 MB free, 2 MB needed".
    if (p.freeBytes >= 0 && p.freeBytes < bytesNeeded) {
        *detail = QStringLiteral("%1 MB free, %2 MB needed")
                      .arg(p.freeBytes / (1024 * 1024))
                      .arg((bytesNeeded + 1024 * 1024 - 1) / (1024 * 1024));
        return HostProblem::DiskFull;
    }
    return HostProblem::None;
}

// Explains a failed job from its job log row and last output lines; it does not test for success.
// The disk messages go first because they name the cause, whatever code the job ended with. 255 is
// ssh's code for a failed connection.
HostProblem segmentProblem(int exitValue, const QStringList &lastLines, int signal)
{
    const QString all = lastLines.join(QLatin1Char('\n'));
    if (all.contains(QLatin1String("No space left on device")) ||
        all.contains(QLatin1String("Disk quota exceeded")))
        return HostProblem::DiskFull;
    if (exitValue == 255)
        return HostProblem::Lost;
    // Only parallel's time limit ends a job by a signal while the run goes on.
    if (signal != 0)
        return HostProblem::Timeout;
    return HostProblem::EncodeFailed;
}

// The id is padded to 16 hex digits, so 255 gives ".quillmoor-work-00000000000000ff".
// isWorkFolderName accepts exactly this form, and preflightScript looks for old folders by the
// same prefix.
QString workFolderName(quint64 id)
{
    return QStringLiteral(".quillmoor-work-%1").arg(id, 16, 16, QLatin1Char('0'));
}

// Decides what may be deleted on a host. The fixed prefix and 16 hex digits leave no room for a
// slash, a blank or a quote, which is why cleanupScript can put the name into its shell text as it
// stands.
bool isWorkFolderName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^\\.quillmoor-work-[0-9a-f]{16}$"));
    return re.match(name).hasMatch();
}

// The folder is relative to the login folder. pwd -P gives its path without symbolic links, as
// /proc shows it for a process. The cd runs in a subshell, so the script's own shell stays outside
// the folder and is not among the processes it ends.
QString cleanupScript(const QString &workFolder)
{
    // Any other name removes nothing, but the end mark is still printed, so a reader waiting for
    // QM_CLEAN gets it either way.
    if (!isWorkFolderName(workFolder))
        return QStringLiteral("echo QM_CLEAN");
    // Processes are found by their working folder (parallel runs each job inside it): TERM first,
    // KILL for what is left after about two seconds, then the folder goes.
    return QStringLiteral(
               "d=%1; if [ -d \"$d\" ]; then p=$(cd \"$d\" && pwd -P); "
               "qm_in() { for f in /proc/[0-9]*; do [ \"$(readlink \"$f/cwd\" 2>/dev/null)\" = \"$p\" ] && "
               "echo \"${f#/proc/}\"; done; }; "
               "for q in $(qm_in); do kill -TERM \"$q\" 2>/dev/null; done; i=0; "
               "while [ $i -lt 10 ] && [ -n \"$(qm_in)\" ]; do sleep 0.2; i=$((i+1)); done; "
               "for q in $(qm_in); do kill -KILL \"$q\" 2>/dev/null; done; rm -rf -- \"$d\"; fi; "
               "echo QM_CLEAN")
        .arg(workFolder);
}

// One line with three fields split by tabs: label, work folder, key path. The key path comes last
// and may be empty.
QString hostWorkRecord(const HostWork &work)
{
    return work.host.label() + QLatin1Char('\t') + work.folder + QLatin1Char('\t') + work.identityFile;
}

// Takes a record back only when all of it passes the checks used for fresh input, since it leads
// to a connection and a deletion. The host's slot count is not in the record and keeps its
// default.
std::optional<HostWork> readHostWorkRecord(const QString &record)
{
    const QStringList f = record.split(QLatin1Char('\t'));
    if (f.size() < 3 || !isWorkFolderName(f.at(1)))
        return std::nullopt;
    const HostList list = parseRenderHosts(f.at(0));
    if (list.hosts.size() != 1 || !list.errors.isEmpty())
        return std::nullopt;
    HostWork w;
    w.host = list.hosts.first();
    w.folder = f.at(1);
    // A tab inside the path would have split it into more fields. Joining them restores the path,
    // and the next test then rejects the record because a tab is a control character.
    w.identityFile = f.mid(2).join(QLatin1Char('\t'));
    if (breaksConfigLine(w.identityFile))
        return std::nullopt;
    return w;
}

// Drops the fraction: "12.9" is 12900 ms and gives 12.
qint64 segmentStartSeconds(const QString &startText)
{
    return segmentStartMs(startText) / 1000;
}

// Tries three forms in turn: whole seconds ("12" gives 12000), decimal seconds ("12.5" gives
// 12500, rounded to the nearest ms), then the clock form that tryTimeSeconds reads. A text none of
// them can read counts as 0.
qint64 segmentStartMs(const QString &startText)
{
    bool ok = false;
    const qint64 plain = startText.trimmed().toLongLong(&ok);
    if (ok)
        return plain * 1000;
    // A segment moved to a picture's time: decimal seconds.
    const double seconds = startText.trimmed().toDouble(&ok);
    if (ok && seconds >= 0)
        return qint64(std::llround(seconds * 1000.0));
    return tryTimeSeconds(startText).value_or(0) * 1000;
}

// Segment 3 with ".mkv" is "seg03.in.mkv". The ".in" and ".out" parts keep a piece and its result
// apart, as both lie in the same work folder on the host.
QString pieceName(int k, const QString &pieceExtension)
{
    return QStringLiteral("seg%1.in").arg(k, 2, 10, QLatin1Char('0')) + pieceExtension;
}

QString outputName(int k, const QString &outputExtension)
{
    return QStringLiteral("seg%1.out").arg(k, 2, 10, QLatin1Char('0')) + outputExtension;
}

// Builds one GNU parallel call that copies each piece to a host, runs ffmpeg there and fetches the
// result. The ffmpeg arguments are expected to hold the placeholders {1} to {4} that
// remoteFfmpegArgs puts in.
Command parallelCommand(const ParallelRun &run)
{
    Command c(run.parallelProgram);
    c.arg(QStringLiteral("--will-cite"));
    // parallel hands --ssh to its shell: the settings file is one single-quoted word.
    QString quoted = run.sshConfigFile;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    c.arg(QStringLiteral("--ssh")).arg(QStringLiteral("ssh -F '") + quoted + QLatin1Char('\''));
    // i is the host's place in the full list, so a host with 0 slots is skipped without moving the
    // aliases of those after it. "4/qmhost2" allows four jobs at once on the second host.
    for (int i = 0; i < run.hostSlots.size(); ++i)
        if (run.hostSlots.at(i) > 0) // 0: a host left out of the run
            c.arg(QStringLiteral("--sshlogin"))
                .arg(QStringLiteral("%1/").arg(run.hostSlots.at(i)) + hostAlias(i));
    c.arg(QStringLiteral("--workdir")).arg(run.remoteWorkDir);
    // The piece {1} is sent before the job and the result {2} fetched after it. --cleanup then
    // removes these files from the host.
    c.arg(QStringLiteral("--transferfile")).arg(QStringLiteral("{1}"));
    c.arg(QStringLiteral("--return")).arg(QStringLiteral("{2}"));
    c.arg(QStringLiteral("--cleanup"));
    c.arg(QStringLiteral("--retries")).arg(QStringLiteral("2"));
    if (run.jobTimeoutSeconds > 0)
        c.arg(QStringLiteral("--timeout")).arg(QString::number(run.jobTimeoutSeconds));
    c.arg(QStringLiteral("--joblog")).path(run.jobLogFile);
    c.arg(QStringLiteral("--line-buffer"));
    // With --line-buffer the output of several jobs is mixed line by line. The job number and a
    // tab in front of each line let readTaggedLine tell whose it is.
    c.arg(QStringLiteral("--tagstring")).arg(QStringLiteral("{#}"));
    // Makes parallel quote the command for the shell, so arguments with blanks, brackets or
    // semicolons, such as filter texts, reach ffmpeg whole.
    c.arg(QStringLiteral("-q"));
    c.arg(QStringLiteral("ffmpeg"));
    for (const QString &a : run.ffmpegArgs)
        c.arg(a);
    const auto list = [&](const QString &sep, auto field) {
        c.arg(sep);
        for (const RemoteSegment &s : run.segments)
            c.arg(field(s));
    };
    // The order of these four lists gives the placeholders their meaning: {1} piece, {2} output,
    // {3} seek, {4} length. ":::+" links a list to the one before it, so the third job takes the
    // third entry of each instead of every combination being run.
    list(QStringLiteral(":::"), [](const RemoteSegment &s) { return s.pieceName; });
    list(QStringLiteral(":::+"), [](const RemoteSegment &s) { return s.outputName; });
    list(QStringLiteral(":::+"), [](const RemoteSegment &s) { return s.seekText; });
    list(QStringLiteral(":::+"), [](const RemoteSegment &s) { return s.lengthText; });
    return c;
}

// Turns the local command for one segment into a template for all of them. "-i clip.avi -ss 10 -t
// 5 -vcodec libx264 out.mkv" becomes "-ss {3} -t {4} -seek_timestamp 1 -i {1} -vcodec libx264
// {2}". Only the first input is replaced; later arguments pass through unchanged.
QStringList remoteFfmpegArgs(QStringList localArgs)
{
    QStringList out;
    bool sawInput = false;
    for (qsizetype i = 0; i < localArgs.size(); ++i) {
        const QString &a = localArgs.at(i);
        const bool hasValue = i + 1 < localArgs.size();
        if (i == 0 && a == QLatin1String("-cb"))
            continue;
        if (!sawInput && hasValue && a == QLatin1String("-ss")) {
            out << a << QStringLiteral("{3}");
            ++i;
        } else if (!sawInput && hasValue && a == QLatin1String("-t")) {
            out << a << QStringLiteral("{4}");
            ++i;
        } else if (hasValue && a == QLatin1String("-i") && !sawInput) {
            // A clip without an index is cut at its mark after the input (timewindow.h); the piece
            // is sought to its own start and length before it instead, as any other.
            bool cutAfter = false;
            // Each round removes one option with its value, so the next pair moves up to i + 2 and
            // is looked at in turn.
            while (i + 3 < localArgs.size() &&
                   (localArgs.at(i + 2) == QLatin1String("-ss") || localArgs.at(i + 2) == QLatin1String("-t"))) {
                cutAfter = true;
                localArgs.remove(i + 2, 2);
            }
            // Where the moved cut goes: in front of an "-async" already written, otherwise at the
            // end of what stands before the input.
            const qsizetype before = out.contains(QStringLiteral("-async")) ? out.indexOf(QStringLiteral("-async"))
                                                                             : out.size();
            const auto insertBefore = [&](const QString &option, const QString &value) {
                if (cutAfter && !out.contains(value)) {
                    out.insert(before, value);
                    out.insert(before, option);
                }
            };
            // Both pairs are inserted at the same place, so the later one ends up in front: first
            // "-t {4}", then "-ss {3}" before it. A placeholder already written from an option
            // before the input is not added again.
            insertBefore(QStringLiteral("-t"), QStringLiteral("{4}"));
            insertBefore(QStringLiteral("-ss"), QStringLiteral("{3}"));
            // The piece keeps the clip's own time stamps: the seek is in the clip's time line.
            out << QStringLiteral("-seek_timestamp") << QStringLiteral("1") << a << QStringLiteral("{1}");
            sawInput = true;
            ++i;
        } else if (i == localArgs.size() - 1 && sawInput) {
            // The last argument is the output file. Before an input has been seen it is copied as
            // it is.
            out << QStringLiteral("{2}");
        } else {
            out << a;
        }
    }
    return out;
}

// Splits "3<tab>frame=10" into job 3 and "frame=10". Only the first tab counts, later ones stay in
// the text. A line without a positive number in front gives nothing, e.g. a message from parallel
// itself.
std::optional<TaggedLine> readTaggedLine(const QString &line)
{
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    if (tab <= 0)
        return std::nullopt;
    bool ok = false;
    const int seq = line.left(tab).toInt(&ok);
    if (!ok || seq < 1)
        return std::nullopt;
    return TaggedLine{seq, line.mid(tab + 1)};
}

// Reads parallel's job log, whose columns are Seq, Host, Starttime, JobRuntime, Send, Receive,
// Exitval, Signal and Command. The heading line needs no special case: "Seq" is not a number, so
// its row is dropped.
QList<JobLogRow> readJobLog(const QString &text)
{
    QList<JobLogRow> rows;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char('\t'));
        // More than nine fields are fine, because the command in the last column may hold tabs. A
        // line still being written may have fewer and is left out.
        if (f.size() < 9)
            continue;
        bool okSeq = false, okExit = false, okSignal = false;
        JobLogRow r;
        r.sequence = f.at(0).trimmed().toInt(&okSeq);
        r.host = f.at(1).trimmed();
        r.exitValue = f.at(6).trimmed().toInt(&okExit);
        r.signal = f.at(7).trimmed().toInt(&okSignal);
        if (okSeq && okExit && okSignal)
            rows << r;
    }
    return rows;
}

// For example "Encoding 18 segments: 8 here, 10 on 2 render hosts". The numbers are printed as
// given and not checked against each other.
QString segmentSplitText(int segments, int local, int remote, int hostCount)
{
    return QStringLiteral("Encoding %1 segments: %2 here, %3 on %4 render host%5")
        .arg(segments)
        .arg(local)
        .arg(remote)
        .arg(hostCount)
        .arg(hostCount == 1 ? QString() : QStringLiteral("s"));
}

// Names the programs that are missing and the packages that bring them. An empty text means both
// are there.
QString missingToolMessage(bool hasParallel, bool hasSsh)
{
    QStringList packages;
    if (!hasParallel)
        packages << QStringLiteral("parallel");
    if (!hasSsh)
        packages << QStringLiteral("openssh-client");
    if (packages.isEmpty())
        return {};
    // %3 stands twice and one arg call fills both places. With both missing the end reads "install
    // the packages parallel openssh-client (sudo apt install parallel openssh-client)".
    return QStringLiteral("Render hosts need %1: install the package%2 %3 (sudo apt install %3)")
        .arg(!hasParallel && !hasSsh
                 ? QStringLiteral("GNU parallel and ssh")
                 : (!hasParallel ? QStringLiteral("GNU parallel") : QStringLiteral("ssh")))
        .arg(packages.size() > 1 ? QStringLiteral("s") : QString())
        .arg(packages.join(QLatin1Char(' ')));
}

} // namespace qm::hosts
