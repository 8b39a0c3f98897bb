/*
 * Decides from a tool's printed lines, its output size and the cancel flag whether a finished job
 * failed and why; judgeToolResult reports the first check that fails.
 */
#include "core/toolresult.h"

#include "core/conversionresults.h"

namespace qm
{

QString toolErrorLine(const QStringList &jobText)
{
    static const QStringList markers = {QStringLiteral("Error"), QStringLiteral("Cannot open"),
                                        QStringLiteral("No such file"), QStringLiteral("Permission denied"),
                                        QStringLiteral("Invalid data found")};
    // Matching is case-sensitive, and the earliest printed line wins whichever marker it holds.
    for (const QString &line : jobText)
        for (const QString &m : markers)
            if (line.contains(m))
                return line.trimmed();
    return {};
}

ToolResult judgeToolResult(const QStringList &jobText, qint64 outputSize, bool canceled)
{
    // Canceling comes first, so error lines a stopped tool printed do not replace that reason.
    if (canceled)
        return {true, conv::kCanceledReason};
    if (const QString error = toolErrorLine(jobText); !error.isEmpty())
        return {true, error};
    if (outputSize < 0)
        return {true, QStringLiteral("No output file was written: ") + conv::failureReason(jobText)};
    if (outputSize < 2)
        return {true, QStringLiteral("The output file is empty: ") + conv::failureReason(jobText)};
    return {};
}

} // namespace qm
