#pragma once
// The judgement of a finished split part, join or re-mux: the job failed when it was canceled, when
// its output is missing or under 2 bytes, or when its tool printed an error ("Error", "Cannot open").
// The reason is what the tool said, or what is wrong with the output.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qm
{

struct ToolResult {
    bool failed = false;
    QString reason; // empty when the job succeeded
};

// outputSize: the output's size in bytes, -1 when it does not exist.
ToolResult judgeToolResult(const QStringList &jobText, qint64 outputSize, bool canceled);

// The first line the tool printed that reports an error, empty when none.
QString toolErrorLine(const QStringList &jobText);

} // namespace qm
