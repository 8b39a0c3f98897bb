#pragma once
// The program's own known-hosts file for the render hosts, and the host keys that ssh-keyscan
// reports: which keys are known for a host, fingerprints as ssh-keygen -lf shows them
// ("SHA256:..."), and the lines that make a key known. Plain and hashed ("|1|salt|hash") names are
// both read; lines that are not understood are skipped and kept as they are.
//
// A key is written only when the user has seen its fingerprint and said yes: nothing here decides
// to trust a key.

#include <QList>
#include <QString>

namespace qm::hosts
{

struct HostKey {
    QString type; // "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256", ...
    QString data; // the key's base64 text
    // "SHA256:" and the unpadded base64 of the SHA-256 of the key's bytes.
    QString fingerprint() const;
    // "ED25519", "RSA", "ECDSA", ...
    QString typeName() const;
    // "ED25519 key SHA256:..."
    QString shown() const;
    bool operator==(const HostKey &) const = default;
};

// How ssh names a host in a known-hosts file: "host" on port 22, "[host]:port" otherwise.
QString knownHostsName(const QString &host, int port);

// The keys the file text holds for host:port (revoked and certificate-authority lines left out).
QList<HostKey> knownKeysFor(const QString &fileText, const QString &host, int port);

// The keys of ssh-keyscan's output for host:port; comments and foreign lines are skipped.
QList<HostKey> readKeyScan(const QString &text, const QString &host, int port);

enum class KeyState { Known, Unknown, Changed };
// Known: one of the offered keys is on file; Unknown: no key is on file for the host; Changed:
// keys are on file, none of them offered.
KeyState keyState(const QList<HostKey> &known, const QList<HostKey> &offered);

// The file text after trusting keys for host:port: the host's old lines go (a changed key that the
// user accepted replaces the old one), every other line stays as it was, the keys are added once.
QString withHostKeys(const QString &fileText, const QString &host, int port, const QList<HostKey> &keys);

// "ED25519 key SHA256:..., RSA key SHA256:..."
QString shownKeys(const QList<HostKey> &keys);

} // namespace qm::hosts
