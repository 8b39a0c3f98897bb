// quillmoor hosts --check | --trust HOST: the render hosts' keys. A host key is trusted only here
// or in the window's Check, after its fingerprint was shown; the runs never store one.
#include "cli/frontend.h"

#include "core/knownhosts.h"
#include "operations/hostcheck.h"
#include "operations/hostkeys.h"
#include "platform/eventwait.h"
#include "platform/startupstate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace qm::cli
{

namespace
{

// A scan of every host and port once (several accounts on one host share its key).
constexpr int kScanLimitMs = (kKeyScanSeconds + 5) * 1000;
// Upper bound in milliseconds on the wait for the login check of the trusted accounts. That wait
// also ends as soon as the check has finished or the command is canceled.
constexpr int kCheckLimitMs = 40000;

// Flushes after each line, so a program reading the output through a pipe gets a line when it is
// said and not when the buffer fills.
void sayOut(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// The words of the JSON "state" field. A host that gave no key does not come through here:
// checkHostKeys writes "no-answer" for it itself.
QString stateWord(hosts::KeyState s)
{
    switch (s) {
    case hosts::KeyState::Known:
        return QStringLiteral("trusted");
    case hosts::KeyState::Unknown:
        return QStringLiteral("unknown");
    case hosts::KeyState::Changed:
        return QStringLiteral("changed");
    }
    // Reached only by a value outside the enumerators. With no default branch, a compiler can warn
    // when a new state lacks a word.
    return {};
}

// One string per key, its type name, a space and its fingerprint. An empty list gives an empty
// array, so "offered" and "trusted" are present in every hostkey object.
QJsonArray keysJson(const QList<hosts::HostKey> &keys)
{
    QJsonArray a;
    for (const hosts::HostKey &k : keys)
        a.append(k.typeName() + QLatin1Char(' ') + k.fingerprint());
    return a;
}

// The outcome of one key scan. done tells a scan that answered without keys from one that has not
// answered: in both cases keys is empty.
struct Scanned {
    QList<hosts::HostKey> keys;
    QString why;
    bool done = false;
};

} // namespace

// Entry of the hosts command. --trust takes precedence and works on the host it names; otherwise
// the stored render hosts are checked. Stored entries that do not parse are reported and the rest
// are still checked; only a list with no usable host is a usage error.
int Frontend::hostKeys()
{
    if (!m_req.trustHost.isEmpty())
        return trustHostKey(m_req.trustHost);
    const StoredHosts stored = storedRenderHosts();
    for (const QString &e : stored.list.errors)
        error(QStringLiteral("render hosts: ") + e + QStringLiteral(" (left out)"));
    if (stored.list.hosts.isEmpty()) {
        error(QStringLiteral(
            "hosts --check: no render hosts are set up; add them with \"Render Hosts...\" in the "
            "converter window"));
        return kUsageError;
    }
    return checkHostKeys(stored.list.hosts, stored.identityFile);
}

// Scans the hosts' keys, compares them with the known-hosts file, then checks the accounts whose
// key is trusted. Lines and objects are collected by row and printed at the end, so the output
// follows the list's order and not the order of the answers.
int Frontend::checkHostKeys(const QList<hosts::RenderHost> &list, const QString &identityFile)
{
    const QString knownHosts = knownHostsFileFor(startupState().extraToolFolder);
    const KnownHostsText file = readKnownHostsFile(knownHosts);
    if (!file.error.isEmpty())
        error(QStringLiteral("the known-hosts file: ") + file.error +
              QStringLiteral(" (every key counts as unknown)"));

    QHash<QString, Scanned> scans; // by "host:port"
    const auto keyOf = [](const hosts::RenderHost &h) { return hosts::knownHostsName(h.host, h.port); };
    for (const hosts::RenderHost &h : list) {
        if (scans.contains(keyOf(h)))
            continue;
        // The entry goes in before its scan starts, because inserting it afterwards would wipe an
        // answer already stored. The callback looks it up again by key: later inserts can move the
        // hash's entries, so a reference taken now could dangle.
        scans.insert(keyOf(h), Scanned{});
        scanHostKeys(this, h.host, h.port,
                     [&scans, k = keyOf(h)](const QList<hosts::HostKey> &keys, const QString &why) {
                         Scanned &s = scans[k];
                         s.keys = keys;
                         s.why = why;
                         s.done = true;
                     });
    }
    runEventsUntil(
        [&] {
            for (const Scanned &s : std::as_const(scans))
                if (!s.done)
                    return false;
            return m_canceled;
        },
        kScanLimitMs);

    // The accounts whose host key is trusted are checked as a run would reach them.
    QList<hosts::RenderHost> trusted;
    // Maps a position in trusted back to its row in list. If rows 0 and 2 of three are trusted,
    // this holds {0, 2}, and the check's result number 1 belongs to row 2.
    QList<int> trustedIndex;
    QStringList lines(list.size());
    QList<QJsonObject> objects(list.size());
    bool allGood = true;
    for (int i = 0; i < list.size(); ++i) {
        const hosts::RenderHost &h = list.at(i);
        const Scanned s = scans.value(keyOf(h));
        const QList<hosts::HostKey> known = hosts::knownKeysFor(file.text, h.host, h.port);
        // With neither an offered nor a stored key there is nothing to compare, so the state is
        // set to Unknown without asking keyState.
        const hosts::KeyState state =
            s.keys.isEmpty() && known.isEmpty() ? hosts::KeyState::Unknown : hosts::keyState(known, s.keys);
        QJsonObject o;
        o[QStringLiteral("event")] = QStringLiteral("hostkey");
        o[QStringLiteral("host")] = h.label();
        // A silent host is "no-answer" whatever the comparison gave, so a stored key without an
        // offered one is not shown as a changed key.
        o[QStringLiteral("state")] = s.keys.isEmpty() ? QStringLiteral("no-answer") : stateWord(state);
        o[QStringLiteral("offered")] = keysJson(s.keys);
        o[QStringLiteral("trusted")] = keysJson(known);
        QString line = h.label() + QStringLiteral(": ");
        if (s.keys.isEmpty()) {
            line += QStringLiteral("no host key could be read (") + s.why + QLatin1Char(')');
            allGood = false;
        } else if (state == hosts::KeyState::Known) {
            line += hosts::shownKeys(s.keys) + QStringLiteral(": trusted");
            trusted << h;
            trustedIndex << i;
        } else {
            line += QStringLiteral("NOT trusted: ") + keyProblemDetail(state, known, s.keys, h.label());
            allGood = false;
        }
        lines[i] = line;
        objects[i] = o;
    }

    if (!trusted.isEmpty() && !m_canceled) {
        HostCheck check;
        bool ended = false;
        connect(&check, &HostCheck::hostChecked, this, [&](int j, const hosts::HostCheckResult &r) {
            const int i = trustedIndex.at(j);
            // The check's own message starts with the host's label.
            lines[i] += QStringLiteral("; ") + r.message.mid(list.at(i).label().size() + 2);
            // The JSON keeps the whole message, while the text line has dropped the label and the
            // two characters after it: for a label of 7 characters the text starts at position 9.
            objects[i][QStringLiteral("check")] = r.message;
            if (!r.reachable || r.problem != hosts::HostProblem::None)
                allGood = false;
        });
        // Both signals are connected before check() is called, so a result sent during that call
        // is not lost.
        connect(&check, &HostCheck::allChecked, this, [&ended] { ended = true; });
        check.check(trusted, identityFile, knownHosts, m_workFolder);
        runEventsUntil([&] { return ended || m_canceled; }, kCheckLimitMs);
    }
    // Rows are printed even after a cancel, with what is known by then; the exit status tells the
    // cancel apart.
    for (int i = 0; i < list.size(); ++i) {
        if (m_req.json)
            sayOut(QString::fromUtf8(QJsonDocument(objects.at(i)).toJson(QJsonDocument::Compact)));
        else
            sayOut(lines.at(i));
    }
    if (m_canceled)
        return kCanceled;
    return allGood ? kAllDone : kSomeFailed;
}

// Reads the host's key, shows it, then stores it. The fingerprint is printed before the file is
// written, and nothing is written when no key was read or the key is already known.
int Frontend::trustHostKey(const QString &hostText)
{
    const hosts::HostList parsed = hosts::parseRenderHosts(hostText);
    // Exactly one host must come out of the text. An empty list without errors, or two hosts, gets
    // the "name one host" words; a parse error is shown without the part before its first ": ".
    if (parsed.hosts.size() != 1 || !parsed.errors.isEmpty()) {
        error(QStringLiteral("--trust %1: %2. %3")
                  .arg(hostText,
                       parsed.errors.isEmpty() ? QStringLiteral("name one host as user@host[:port]")
                                               : parsed.errors.first().section(QStringLiteral(": "), 1),
                       helpPointer(QStringLiteral("hosts"))));
        return kUsageError;
    }
    const hosts::RenderHost h = parsed.hosts.first();
    const QString knownHosts = knownHostsFileFor(startupState().extraToolFolder);
    Scanned s;
    scanHostKeys(this, h.host, h.port, [&s](const QList<hosts::HostKey> &keys, const QString &why) {
        s.keys = keys;
        s.why = why;
        s.done = true;
    });
    runEventsUntil([&] { return s.done || m_canceled; }, kScanLimitMs);
    if (m_canceled)
        return kCanceled;
    if (s.keys.isEmpty()) {
        // The reason is empty when the scan had not called back by the time the wait ran out,
        // hence the words "no answer".
        error(h.label() + QStringLiteral(": no host key could be read (") +
              (s.why.isEmpty() ? QStringLiteral("no answer") : s.why) +
              QStringLiteral("); nothing was stored"));
        return kSomeFailed;
    }
    const KnownHostsText file = readKnownHostsFile(knownHosts);
    const QList<hosts::HostKey> known = hosts::knownKeysFor(file.text, h.host, h.port);
    const hosts::KeyState state = hosts::keyState(known, s.keys);
    sayOut(h.label() + QStringLiteral(" offers: ") + hosts::shownKeys(s.keys));
    if (state == hosts::KeyState::Known) {
        sayOut(QStringLiteral("Already trusted in ") + knownHosts);
        return kAllDone;
    }
    // A changed key is shown beside the one it replaces before the store below, so the output
    // records both fingerprints.
    if (state == hosts::KeyState::Changed)
        sayOut(QStringLiteral("It replaces the key trusted so far: ") + hosts::shownKeys(known));
    QString why;
    if (!trustHostKeys(knownHosts, h.host, h.port, s.keys, &why)) {
        error(h.label() + QStringLiteral(": the key was not stored: ") + why);
        return kSomeFailed;
    }
    sayOut(QStringLiteral("Trusted: stored in ") + knownHosts);
    return kAllDone;
}

} // namespace qm::cli
