#pragma once
// The render hosts' keys: asking a host for them (ssh-keyscan, a few seconds at most) and the
// program's own known-hosts file, read and written. A key is stored only on the user's word
// (the window's "Trust New Keys", or quillmoor hosts --trust); the runs and checks only read it.
//
// Main thread only.

#include "core/knownhosts.h"
#include "core/renderhosts.h"

#include <QObject>
#include <QString>

#include <functional>

namespace qm
{

class HostCall;

// Seconds ssh-keyscan may take for one host.
inline constexpr int kKeyScanSeconds = 5;

// The program's own known-hosts file for the render hosts: beside the extra tool folder.
QString knownHostsFileFor(const QString &extraToolFolder);

// The known-hosts file's text; error says why a file that is there cannot be read.
struct KnownHostsText {
    QString text;
    QString error;
};
KnownHostsText readKnownHostsFile(const QString &path);

// Makes keys the trusted keys of host:port in the file (replacing a changed key's line, writing
// each key once). False with error when the file cannot be read or written; the file then stays
// as it was.
bool trustHostKeys(const QString &path, const QString &host, int port, const QList<hosts::HostKey> &keys,
                   QString *error);

// Asks host:port for its keys; done() gets them (empty with why when none came). The scan ends
// with context.
void scanHostKeys(QObject *context, const QString &host, int port,
                  std::function<void(const QList<hosts::HostKey> &, const QString &why)> done);

// The words for a host whose key ssh refused: the known and the offered fingerprints, and how to
// trust the offered key.
QString keyProblemDetail(hosts::KeyState state, const QList<hosts::HostKey> &known,
                         const QList<hosts::HostKey> &offered, const QString &hostLabel);

} // namespace qm
