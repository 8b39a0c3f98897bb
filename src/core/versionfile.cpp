/*
 * Reads the version file of the update check, compares its number with the current one, and builds
 * the offer text and the file's address. Input that cannot be used yields an empty result instead
 * of an error: version 0 and no notes, or an empty address.
 */
#include "core/versionfile.h"

#include <QUrl>

namespace qm
{

VersionFile readVersionFile(const QByteArray &contents)
{
    VersionFile file;
    if (contents.size() > kMaxVersionFileBytes || contents.contains('\0') || contents.trimmed().isEmpty())
        return file;
    QStringList lines = QString::fromUtf8(contents).split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    QString digits;
    // Only ASCII digits are kept, so "1.2" reads as 12; a number too large for int fails toInt and
    // becomes 0.
    for (const QChar c : lines.value(0)) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    bool ok = false;
    const int value = digits.toInt(&ok);
    file.newerVersion = ok ? value : 0;
    // A final line break ends the last note; it adds no empty one.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    file.releaseNotes = lines.mid(2);
    return file;
}

// Strict, so an equal version, or the 0 of a refused file against a current version of 0 or more,
// offers nothing.
bool updateAvailable(int currentVersion, int newerVersion)
{
    return currentVersion < newerVersion;
}

QString newerVersionText(int currentVersion, int newerVersion)
{
    return QStringLiteral("Current Version: 1.0.0.%1\nNewer Version:  1.0.0.%2\n"
                          "Click here to upgrade to this newer version!")
        .arg(currentVersion)
        .arg(newerVersion);
}

QString versionFileAddress(const QString &baseAddress)
{
    QString base = baseAddress.trimmed();
    if (base.isEmpty())
        return {};
    // Strict parsing with a scheme and host check turns away relative texts and file addresses.
    const QUrl url(base, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return {};
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + QStringLiteral("update/QuillmoorVersion.txt");
}

} // namespace qm
