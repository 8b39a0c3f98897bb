// The probe report of a clip, a list row and an audio file: whatever ffmpeg (or a damaged file)
// prints, the parses give a record, and the figures they read feed the plans that multiply them
// (segments of a multi-core run, split parts, the time marks) without overflow.

#include "fuzzsupport.h"

#include "core/audiocommands.h"
#include "core/joinplan.h"
#include "core/probereport.h"
#include "core/segmentplan.h"
#include "core/timerules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qm;
    fuzz::Input in(data, size);
    const int chunk = 1 + in.below(64);
    const QByteArray bytes = in.rest();

    // The report arrives in chunks cut anywhere (even inside a UTF-8 character).
    ProbeReport report;
    for (qsizetype at = 0; at < bytes.size(); at += chunk)
        report.append(bytes.mid(at, chunk));
    const QStringList lines = report.takeLines();
    QM_FUZZ_CHECK(report.isEmpty());
    QM_FUZZ_CHECK(lines == splitReportLines(QString::fromUtf8(bytes)));

    for (const DurationTest test : {DurationTest::Trimmed, DurationTest::Untrimmed}) {
        const ProbeLines probe = selectProbeLines(lines, test);
        const ClipFacts clip = parseClipFacts(probe, ClipFacts{});
        QM_FUZZ_CHECK(clip.durationSeconds >= 0);
        QM_FUZZ_CHECK(clip.audioBitrate <= 192);
        clipInfoSummary(clip, QStringLiteral("0.1"));
        const QStringList row = parseListRow(probe);
        QM_FUZZ_CHECK(row.size() == 2);
        const AudioFacts audio = parseAudioFacts(probe);
        QM_FUZZ_CHECK(audio.audioDurationSeconds >= 0);
        audioInfoText(audio);
        audio::clipDefaults(clip);
        audio::audioFileDefaults(audio);
        audio::progressTotal(audio.audioDurationSeconds);

        // The duration read feeds the run plans and the time marks.
        for (int count = 1; count <= kMaxSegmentFiles; ++count) {
            const QList<Segment> segments = planSegments(clip.durationSeconds, count, false, QString(), 0);
            QM_FUZZ_CHECK(segments.size() == count);
            for (const Segment &s : segments)
                QM_FUZZ_CHECK(s.length >= 0);
        }
        const QString shown = timeText(clip.durationSeconds);
        QM_FUZZ_CHECK(tryTimeSeconds(shown) == clip.durationSeconds);
        partialClipValues(QStringLiteral("0:0:8"), QString::number(clip.durationSeconds), clip.durationText);
        aspectOfFrameSize(clip.frameSize);
    }
    join::streamFactsOf(lines);
    for (const QString &line : lines) {
        durationTextOf(line);
        frameSizeOf(line);
        tryTimeSeconds(line);
        partialClipValues(line, line, line);
    }
    return 0;
}
