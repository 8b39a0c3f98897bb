#pragma once
// Text search and pattern rules shared by every window and job. Positions are 1-based, 0 meaning
// absent, as the callers' column and marker arithmetic expects.

#include <QString>
#include <QtGlobal>

namespace qm
{

// 1-based position of the first occurrence of needle in haystack, 0 when absent. A plain search (no
// pattern syntax). An empty needle or haystack gives 0. Without caseSensitive, letters are compared
// case-folded.
int textPosition(const QString &needle, const QString &haystack, bool caseSensitive);

// True when the regular expression matches anywhere in text. Perl-like syntax; a leading "(?i)" makes
// the match case-insensitive ("(?i).mp4$|.mov$"). An invalid pattern matches nothing.
bool patternMatch(const QString &pattern, const QString &text);
// text with every match of pattern replaced ("\\1" or "$1" refer to groups). An invalid pattern
// leaves text as it is.
QString patternReplace(const QString &pattern, const QString &text, const QString &replacement);

// 1-based position of the last character of text that is one of delimiters, 0 when none.
int lastDelimiter(const QString &delimiters, const QString &text);
// The trimmed text after the last delimiter (the whole trimmed text when there is none); with
// withDelimiters, the delimiter text is put in front: textAfterLastDelimiter(".", "a.b.MP4", true)
// gives ".MP4".
QString textAfterLastDelimiter(const QString &delimiters, const QString &text, bool withDelimiters);
// The text before the last delimiter, with it when includeDelimiter; empty when there is none.
QString textUpToLastDelimiter(const QString &text, const QString &delimiters, bool includeDelimiter);

// The marker is found as textPosition(marker, text, false) does. Without fromCharBefore: the trimmed
// text after its first occurrence; with it: the trimmed text from the character just before the
// marker to the end. An empty text or marker gives an empty text; an absent marker gives unchanged
// (what the caller's output held before).
QString textAfterMarker(const QString &text, const QString &marker, bool fromCharBefore,
                        const QString &unchanged = QString());
// Without includeMarker: the trimmed text before the first occurrence of the marker; with it: the
// trimmed text up to and including the marker. An empty text gives an empty text; an absent (or
// empty) marker gives unchanged.
QString textBeforeMarker(const QString &text, const QString &marker, bool includeMarker,
                         const QString &unchanged = QString());

// Decimal digits, no grouping.
QString integerText(qint64 value);
// True when the absolute value is even.
bool isEven(qint64 value);

// The status text when the desktop has no program to open a file or folder.
QString noOpenerMessage(const QString &path);

} // namespace qm
