// A running tool's output: cut into chunks anywhere, the line splitter gives the same lines as when
// the output came in one piece (within its line-length limit), and every line goes through the
// progress parse, the progress steps of a single and a multi-core run, and the result judges.

#include "fuzzsupport.h"

#include "core/audiocommands.h"
#include "core/conversionprogress.h"
#include "core/conversionresults.h"
#include "core/progress.h"
#include "core/toolresult.h"
#include "runner/linesplitter.h"

namespace
{

// The lines as the splitter promises them, from the whole output at once.
QList<QByteArray> expectedLines(const QByteArray &bytes, qsizetype limit)
{
    QList<QByteArray> lines;
    QByteArray line;
    bool open = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\r' || c == '\n') {
            lines.append(line.left(limit));
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
                ++i;
            continue;
        }
        line += c;
        open = true;
    }
    if (open)
        lines.append(line.left(limit));
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qm;
    fuzz::Input in(data, size);
    const qsizetype limit = 1 + in.below(200);
    QList<int> cuts;
    for (int i = 0; i < 4; ++i)
        cuts.append(1 + in.below(32));
    const qint64 total = in.byte() * 60;
    const QByteArray bytes = in.rest();

    LineSplitter splitter(limit);
    QList<QByteArray> lines;
    int turn = 0;
    for (qsizetype at = 0; at < bytes.size();) {
        const int n = cuts.at(turn++ % cuts.size());
        lines += splitter.feed(bytes.mid(at, n));
        at += n;
    }
    lines += splitter.finish();
    QM_FUZZ_CHECK(!splitter.hasTail());
    QM_FUZZ_CHECK(lines == expectedLines(bytes, limit));

    QStringList text;
    ProgressRecord record;
    const SingleJobRun run{1, total, QStringLiteral("/out/clip.avi"), QStringLiteral("00:00:10"),
                           QStringLiteral("160x120")};
    for (const QByteArray &line : lines) {
        const QString s = QString::fromUtf8(line);
        text.append(s);
        const ProgressRecord before = record;
        const ProgressParse parse = parseProgressLine(s, record);
        if (!parse.stored)
            QM_FUZZ_CHECK(record == before);
        const SingleJobStep step = singleJobStep(record, run, QStringLiteral("00:00:01.000"));
        if (step.show)
            QM_FUZZ_CHECK(!step.row.progressText.isEmpty());
        singleJobProgress(record.seconds, run.totalSeconds);
    }

    // The multi-core monitor reads the last line of each segment job.
    conv::MultiCoreTotals totals;
    conv::MultiCoreRun multi;
    multi.segments = 2 + (text.size() % (conv::kMaxSegments - 1));
    multi.durationSeconds = 60;
    QStringList last;
    for (int k = 0; k < multi.segments; ++k)
        last.append(text.isEmpty() ? QString() : text.at(k % text.size()));
    conv::multiCoreStep(totals, last, 0, multi, QStringLiteral("00:00:01"), true);
    conv::multiCoreStep(totals, last, multi.segments, multi, QStringLiteral("00:00:02"), false);
    conv::endOfEncodingRow(totals, multi);
    conv::joinMonitorStep(totals, multi, true, qint64(bytes.size()), QStringLiteral("00:00:03"));

    // The judges of a finished job.
    for (const bool canceled : {false, true}) {
        judgeToolResult(text, qint64(bytes.size()) - 1, canceled);
        audio::judgeAudioJob(canceled, qint64(bytes.size()), text);
    }
    toolErrorLine(text);
    conv::failureReason(text);
    conv::reportsEmptyOutput(text);
    conv::RunEnd end;
    end.jobText = text;
    end.errorText = text.isEmpty() ? QString() : text.constFirst();
    end.outputSize = bytes.size();
    conv::runOutcome(end);
    return 0;
}
