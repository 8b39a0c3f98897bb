/*
 * Reads known-hosts text into host keys, compares them with the keys a host offers, and rebuilds
 * the text with new keys in it. Everything works on strings passed in and returned; the only thing
 * kept between calls is one compiled pattern. Each line goes through readLine and then namesHost,
 * both when knownKeysFor collects keys and when withHostKeys picks the lines to drop. A line the
 * parser does not understand therefore yields no key and is never removed.
 */
#include "core/knownhosts.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace qm::hosts
{

namespace
{

// Anchored at both ends, so a word that merely contains a key type does not pass.
const QRegularExpression &keyTypePattern()
{
    static const QRegularExpression re(
        QStringLiteral("^(ssh-[a-z0-9-]+|ecdsa-sha2-[a-z0-9]+|sk-[a-z0-9@.-]+)$"));
    return re;
}

bool validKeyData(const QString &data)
{
    // A cheap length test comes first, then a strict decode: one character outside the base64
    // alphabet rejects the line, where plain fromBase64 would skip over it.
    if (data.size() < 16)
        return false;
    const QByteArray::FromBase64Result r =
        QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return bool(r) && !r.decoded.isEmpty();
}

// One name of a known-hosts line against the host's name.
bool nameMatches(const QString &pattern, const QString &name)
{
    if (pattern.startsWith(QLatin1String("|1|"))) {
        // The leading bar makes the first part empty, so "|1|salt|hash" splits into exactly four:
        // "", "1", salt, hash.
        const QStringList parts = pattern.split(QLatin1Char('|'));
        if (parts.size() != 4)
            return false;
        const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
        const QByteArray hash = QByteArray::fromBase64(parts.at(3).toLatin1());
        // A hashed name cannot be read back, only tested: the wanted name, with its port if it has
        // one, is hashed with the line's salt as HMAC key and compared.
        return !salt.isEmpty() &&
               QMessageAuthenticationCode::hash(name.toUtf8(), salt, QCryptographicHash::Sha1) == hash;
    }
    return pattern == name;
}

struct KeyLine {
    QStringList names;
    HostKey key;
    bool marked = false; // @revoked or @cert-authority
};

std::optional<KeyLine> readLine(const QString &raw)
{
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
        return std::nullopt;
    QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    KeyLine k;
    // A marker shifts the fields by one, so it is taken off before the words are read by position.
    if (!words.isEmpty() && words.first().startsWith(QLatin1Char('@'))) {
        k.marked = true;
        words.removeFirst();
    }
    // The count is tested first because at(1) and at(2) need those words to exist. Words after the
    // third, such as a key comment, are ignored.
    if (words.size() < 3 || !keyTypePattern().match(words.at(1)).hasMatch() || !validKeyData(words.at(2)))
        return std::nullopt;
    k.names = words.at(0).split(QLatin1Char(','), Qt::SkipEmptyParts);
    k.key = HostKey{words.at(1), words.at(2)};
    return k;
}

bool namesHost(const KeyLine &k, const QString &name)
{
    for (const QString &n : k.names)
        if (nameMatches(n, name))
            return true;
    return false;
}

} // namespace

QString HostKey::fingerprint() const
{
    const QByteArray bytes = QByteArray::fromBase64(data.toLatin1());
    QByteArray b64 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toBase64();
    // A 32-byte digest gives 44 base64 characters, the last a "=", so 43 remain.
    while (b64.endsWith('='))
        b64.chop(1);
    return QStringLiteral("SHA256:") + QString::fromLatin1(b64);
}

QString HostKey::typeName() const
{
    if (type == QLatin1String("ssh-ed25519"))
        return QStringLiteral("ED25519");
    if (type == QLatin1String("ssh-rsa"))
        return QStringLiteral("RSA");
    if (type == QLatin1String("ssh-dss"))
        return QStringLiteral("DSA");
    if (type.startsWith(QLatin1String("ecdsa-")))
        return QStringLiteral("ECDSA");
    if (type.startsWith(QLatin1String("sk-ssh-ed25519")))
        return QStringLiteral("ED25519-SK");
    if (type.startsWith(QLatin1String("sk-ecdsa")))
        return QStringLiteral("ECDSA-SK");
    return type.toUpper();
}

QString HostKey::shown() const
{
    return typeName() + QStringLiteral(" key ") + fingerprint();
}

QString knownHostsName(const QString &host, int port)
{
    // Reading and writing both build the name here, so a line written for port 2222 as
    // "[host]:2222" is found again.
    return port == 22 ? host : QLatin1Char('[') + host + QStringLiteral("]:") + QString::number(port);
}

QList<HostKey> knownKeysFor(const QString &fileText, const QString &host, int port)
{
    const QString name = knownHostsName(host, port);
    QList<HostKey> keys;
    for (const QString &raw : fileText.split(QLatin1Char('\n'))) {
        const std::optional<KeyLine> k = readLine(raw);
        if (k && !k->marked && namesHost(*k, name) && !keys.contains(k->key))
            keys << k->key;
    }
    return keys;
}

QList<HostKey> readKeyScan(const QString &text, const QString &host, int port)
{
    // ssh-keyscan names the host as it was asked for it.
    return knownKeysFor(text, host, port);
}

KeyState keyState(const QList<HostKey> &known, const QList<HostKey> &offered)
{
    if (known.isEmpty())
        return KeyState::Unknown;
    // One shared key is enough, whatever else either list holds.
    for (const HostKey &k : offered)
        if (known.contains(k))
            return KeyState::Known;
    return KeyState::Changed;
}

QString withHostKeys(const QString &fileText, const QString &host, int port, const QList<HostKey> &keys)
{
    const QString name = knownHostsName(host, port);
    QStringList kept;
    for (const QString &raw : fileText.split(QLatin1Char('\n'))) {
        const std::optional<KeyLine> k = readLine(raw);
        // Only an unmarked line that names this host alone is dropped. Removing a shared line
        // would take the key away from the other hosts too.
        if (k && !k->marked && namesHost(*k, name) && k->names.size() == 1)
            continue;
        kept << raw;
    }
    // Splitting "a\n" leaves an empty last element; without this the new keys would follow a blank
    // line.
    while (!kept.isEmpty() && kept.last().trimmed().isEmpty())
        kept.removeLast();
    // A line that names other hosts beside this one stays; its key then still counts for the host.
    const QList<HostKey> still = knownKeysFor(kept.join(QLatin1Char('\n')), host, port);
    QList<HostKey> added;
    // The first test avoids repeating a key that a kept line already gives, the second a key
    // listed twice in the argument.
    for (const HostKey &k : keys)
        if (!still.contains(k) && !added.contains(k)) {
            kept << name + QLatin1Char(' ') + k.type + QLatin1Char(' ') + k.data;
            added << k;
        }
    return kept.isEmpty() ? QString() : kept.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString shownKeys(const QList<HostKey> &keys)
{
    QStringList shown;
    for (const HostKey &k : keys)
        shown << k.shown();
    return shown.join(QStringLiteral(", "));
}

} // namespace qm::hosts
