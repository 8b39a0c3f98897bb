/*
 * Builds a command by appending pieces to two lists: m_args, which is executed, and m_shown, which
 * displayText joins with blanks. The adders return the command itself, so calls chain and their
 * order is the argument order.
 */
#include "core/command.h"

#include <QRegularExpression>

namespace qm {

Command::Command(QString program, QString displayName)
    : m_program(std::move(program)), m_displayName(std::move(displayName))
{
    if (m_displayName.isEmpty())
        m_displayName = m_program;
}

Command &Command::options(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString &word : text.split(blanks, Qt::SkipEmptyParts)) {
        m_args << word;
        m_shown << word;
    }
    return *this;
}

Command &Command::arg(const QString &argument)
{
    m_args << argument;
    m_shown << argument;
    return *this;
}

Command &Command::path(const QString &path)
{
    // The quotes go into the shown text only; in m_args they would become part of the path.
    m_args << path;
    m_shown << QLatin1Char('"') + path + QLatin1Char('"');
    return *this;
}

Command &Command::argShownAs(const QString &value, const QString &shown)
{
    m_args << value;
    m_shown << shown;
    return *this;
}

Command &Command::unshown(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // m_shown gets nothing here, so the two lists can't be matched by index.
    m_args << text.split(blanks, Qt::SkipEmptyParts);
    return *this;
}

QString Command::displayText() const
{
    QString text = m_displayName;
    for (const QString &s : m_shown)
        text += QLatin1Char(' ') + s;
    return text;
}

}  // namespace qm
