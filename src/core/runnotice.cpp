/*
 * Two stateless helpers; a run of exactly limitMs stays quiet because the comparison is strict.
 */
#include "core/runnotice.h"

namespace qm
{

bool shouldNotify(qint64 runMs, bool windowHidden, qint64 limitMs)
{
    return windowHidden && runMs > limitMs;
}

RunNotice runNotice(bool ok, const QString &file)
{
    return RunNotice{ok ? QStringLiteral("Done") : QStringLiteral("Failed!"), file};
}

} // namespace qm
