// What the disc tools print: MPlayer's identify text (the title's length), the title lines of the
// makemkv engine, MEncoder's position lines and error lines; and the range boxes as a user types
// them. The lengths and positions read feed the segment plan and the remaining-time text.

#include "fuzzsupport.h"

#include "core/discrules.h"
#include "core/probereport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qm;
    fuzz::Input in(data, size);
    const int count = 1 + in.below(6);
    const bool all = in.byte() & 1;
    const QString text = QString::fromUtf8(in.rest());
    const QStringList lines = splitReportLines(text);

    const QList<disc::TitleRow> rows = disc::titleRows(lines);
    for (int i = 0; i < rows.size(); ++i)
        QM_FUZZ_CHECK(rows.at(i).id == QString::number(i));
    disc::firstRipError(lines);

    const std::optional<qint64> length = disc::titleOneLength(text);
    if (length) {
        QM_FUZZ_CHECK(*length >= 0);
        for (const QString &start : {QStringLiteral("0"), lines.value(0)}) {
            const QList<Segment> segments = disc::ripSegments(*length, count, all, start);
            QM_FUZZ_CHECK(segments.size() == count);
        }
        disc::mencoderRipBytes(*length, 876);
    }
    for (const QString &line : lines) {
        disc::isRipErrorLine(line);
        if (const std::optional<qint64> position = disc::readPosition(line))
            disc::remainText(length.value_or(0), *position);
        disc::rangeBoxMessage(line);
        disc::endAfterStart(line);
        disc::ripSpan(line, lines.constLast());
        disc::twoDigitTitle(line);
    }
    return 0;
}
