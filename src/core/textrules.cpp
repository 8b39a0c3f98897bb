/*
 * Finds and cuts pieces of text by plain markers, sets of delimiter characters and Perl-like
 * patterns. The marker functions build on textPosition and the delimiter functions on
 * lastDelimiter. Both count from 1, so their callers handle 0 as absent and take 1 off to get a Qt
 * index.
 */
#include "core/textrules.h"

#include <QRegularExpression>

namespace qm
{

int textPosition(const QString &needle, const QString &haystack, bool caseSensitive)
{
    if (needle.isEmpty() || haystack.isEmpty())
        return 0;
    const qsizetype at = haystack.indexOf(needle, 0, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    return at < 0 ? 0 : static_cast<int>(at) + 1;
}

bool patternMatch(const QString &pattern, const QString &text)
{
    // Patterns come as "(?i)..." texts; QRegularExpression (PCRE2) reads the modifier itself.
    const QRegularExpression re(pattern);
    // The validity test comes first, so a malformed pattern counts as no match.
    return re.isValid() && re.match(text).hasMatch();
}

QString patternReplace(const QString &pattern, const QString &text, const QString &replacement)
{
    // Patterns come as "(?i)..." texts; QRegularExpression (PCRE2) reads the modifier itself.
    const QRegularExpression re(pattern);
    if (!re.isValid())
        return text;
    QString qtReplacement = replacement;
    // "$1" in the Perl way becomes Qt's "\1".
    static const QRegularExpression dollarGroup(QStringLiteral("\\$(\\d)"));
    // The text reaching Qt is two backslashes and a 1: the first stays as a character, the second
    // with the 1 stands for the captured digit. "$2" thus turns into "\2".
    qtReplacement.replace(dollarGroup, QStringLiteral("\\\\1"));
    return QString(text).replace(re, qtReplacement);
}

int lastDelimiter(const QString &delimiters, const QString &text)
{
    // delimiters is a set of single characters, not one string: with "/." either character ends
    // the search.
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        if (delimiters.contains(text.at(i)))
            return static_cast<int>(i) + 1;
    return 0;
}

QString textAfterLastDelimiter(const QString &delimiters, const QString &text, bool withDelimiters)
{
    // Without a delimiter the position is 0, and mid(0) keeps the whole text.
    const QString after = text.mid(lastDelimiter(delimiters, text)).trimmed();
    // The full delimiters text goes in front, not the character found: with "/." the result begins
    // with "/.".
    return withDelimiters ? delimiters + after : after;
}

QString textUpToLastDelimiter(const QString &text, const QString &delimiters, bool includeDelimiter)
{
    const int at = lastDelimiter(delimiters, text);
    if (at == 0)
        return QString();
    // In "a.b.c" the last dot is at 4, so left(4) gives "a.b." and left(3) gives "a.b".
    return text.left(includeDelimiter ? at : at - 1);
}

QString textAfterMarker(const QString &text, const QString &marker, bool fromCharBefore,
                        const QString &unchanged)
{
    if (text.isEmpty() || marker.isEmpty())
        return QString();
    const int at = textPosition(marker, text, false);
    if (at == 0)
        return unchanged;
    // For "ab=5" and "=" the position is 3, so the cut starts at index 1 and gives "b=5"; a marker
    // at the very start has no character before it, and qMax holds the index at 0.
    if (fromCharBefore)
        return text.mid(qMax(at - 2, 0)).trimmed();
    return text.mid(at - 1 + marker.size()).trimmed();
}

QString textBeforeMarker(const QString &text, const QString &marker, bool includeMarker,
                         const QString &unchanged)
{
    if (text.isEmpty())
        return QString();
    const int at = textPosition(marker, text, false);
    if (at == 0)
        return unchanged;
    return text.left(at - 1 + (includeMarker ? marker.size() : 0)).trimmed();
}

QString integerText(qint64 value)
{
    return QString::number(value);
}

bool isEven(qint64 value)
{
    // Works for negative values too, as the remainder of an odd one is -1 and not 0.
    return value % 2 == 0;
}

QString noOpenerMessage(const QString &path)
{
    return QStringLiteral("No program is set up to open \"") + path +
           QStringLiteral("\": install one or choose a default application for this kind of file.");
}

} // namespace qm
