/*
 * Builds a command as two parallel word lists, one to execute and one to show. Each adding method
 * appends to both, except the one for hidden words, which makes the executed list longer.
 * Positions in one list therefore do not hold for the other, and the insert methods look up their
 * place in each list separately.
 */
#include "core/command.h"

#include <QRegularExpression>

#include <algorithm>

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
    m_args << text.split(blanks, Qt::SkipEmptyParts);
    return *this;
}

namespace {

// Where a piece goes in one of the two lists: after the last "-i" and its file, else at 0.
qsizetype afterLastInput(const QStringList &words)
{
    // In "-y -i a.mp4 -sn" the last "-i" is at 1, so the piece goes in at 3; the minimum keeps the
    // place inside the list when "-i" is the last word.
    const qsizetype i = words.lastIndexOf(QStringLiteral("-i"));
    return i < 0 ? 0 : std::min(i + 2, words.size());
}

void insertAt(QStringList &into, qsizetype at, const QStringList &words)
{
    // The place moves on with each word, which keeps the piece's own order.
    for (qsizetype k = 0; k < words.size(); ++k)
        into.insert(at + k, words.at(k));
}

}  // namespace

Command &Command::insertAfterLastInput(const Command &piece)
{
    insertAt(m_args, afterLastInput(m_args), piece.m_args);
    insertAt(m_shown, afterLastInput(m_shown), piece.m_shown);
    return *this;
}

Command &Command::insertBeforeLast(const Command &piece)
{
    // An empty list takes the piece at 0.
    insertAt(m_args, std::max<qsizetype>(0, m_args.size() - 1), piece.m_args);
    insertAt(m_shown, std::max<qsizetype>(0, m_shown.size() - 1), piece.m_shown);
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
