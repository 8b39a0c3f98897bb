#pragma once
// When the end of a run is worth a desktop notification, and what the notification says: a run of
// more than ten seconds that ends while its window is hidden or minimised says "Done" or "Failed!"
// with the file it made.

#include <QString>
#include <QtGlobal>

namespace qm
{

inline constexpr qint64 kNotifyAfterMs = 10000;

// True when the run lasted longer than limitMs and nobody is looking at its window.
bool shouldNotify(qint64 runMs, bool windowHidden, qint64 limitMs = kNotifyAfterMs);

struct RunNotice {
    QString summary; // "Done" or "Failed!"
    QString body;    // the file
};
RunNotice runNotice(bool ok, const QString &file);

} // namespace qm
