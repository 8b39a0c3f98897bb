/*
 * Builds, writes, finds and removes one desktop entry file. The path is worked out afresh from the
 * environment on each call, so writing, testing and removing agree only while XDG_CONFIG_HOME and
 * the home folder stay the same. The executable passes through two layers, quoting for the Exec
 * command line and then the string escapes of the file format; the icon path needs only the
 * second.
 */
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qm
{

namespace
{

// The escapes of a desktop entry's string values.
QString escapedValue(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

QString autostartEntryPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A variable that is set but empty counts as unset.
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config) + QStringLiteral("/autostart/quillmoor.desktop");
}

bool autostartEntryExists()
{
    return QFileInfo::exists(autostartEntryPath());
}

QString desktopExecArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument becomes a pair of quotes, or it would vanish from the command line.
    bool quote = argument.isEmpty();
    QString inner;
    for (const QChar c : argument) {
        if (reserved.contains(c))
            quote = true;
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            inner += QLatin1Char('\\');
        inner += c;
        // A single percent sign would start a field code such as %f; it needs doubling but no
        // quotes.
        if (c == QLatin1Char('%'))
            inner += QLatin1Char('%');
    }
    if (quote)
        inner = QLatin1Char('"') + inner + QLatin1Char('"');
    // The file escapes come last because a reader undoes them first: a\b is quoted as "a\\b" and
    // stands in the file as "a\\\\b".
    return escapedValue(inner);
}

bool writeAutostartEntry(const QString &executable, const QString &icon)
{
    const QString path = autostartEntryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Quillmoor\n"
                                  "Comment=Audio and video converter in the tray\n"
                                  "Exec=%1\n"
                                  "Terminal=false\n"
                                  "X-GNOME-Autostart-enabled=true\n")
                       .arg(desktopExecArgument(executable));
    if (!icon.isEmpty())
        text += QStringLiteral("Icon=") + escapedValue(icon) + QLatin1Char('\n');
    // The text goes to a temporary file that commit() renames into place, so a failed write leaves
    // an earlier entry untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool removeAutostartEntry()
{
    const QString path = autostartEntryPath();
    // A missing entry counts as success.
    return !QFileInfo::exists(path) || QFile::remove(path);
}

} // namespace qm
