/*
 * Turns the capture clock into what a recording needs: whole frame positions, the offset that
 * closes a pause, encoder scales, the status texts and an estimate of when the sound began. A
 * grab's time goes through framePosition and the result to WriteRule::accept; on resume,
 * pauseOffsetAt supplies the offset for the positions that follow. Only WriteRule and
 * SoundStartEstimate keep state between calls.
 */
#include "core/capturetiming.h"

#include "core/progress.h"
#include "core/timerules.h"

#include <algorithm>
#include <cmath>

namespace qm
{

namespace
{

constexpr FrameTiming kTimings[kFrameTimingCount] = {
    {45, 50.0, 20}, {37, 40.0, 25},  {31, 33.37, 30}, {22, 25.0, 40},
    {17, 20.0, 50}, {14, 16.67, 60}, {13, 14.29, 70}, {11, 12.5, 80},
};

constexpr int kQualities[] = {3900, 4900, 5900, 6900, 7900, 8900, 9700};

// Linear from worst at 0 to best at 10000, clamped first so that no quality leaves the encoder's
// range. For 7900 on the scale 1 to 31: 1 + 2100 * 30 / 10000 = 7.3, so 7.
int scaled(int quality, int best, int worst)
{
    const int q = std::clamp(quality, 0, 10000);
    return int(std::lround(best + double(10000 - q) * (worst - best) / 10000.0));
}

} // namespace

FrameTiming frameTiming(int index)
{
    if (index < 0 || index >= kFrameTimingCount)
        return FrameTiming{};
    return kTimings[index];
}

int qualityValue(int index)
{
    if (index < 0 || index >= int(std::size(kQualities)))
        return 8900;
    return kQualities[index];
}

int recordQuality(int quality)
{
    return quality < 4000 ? 7900 : quality;
}

int qscaleForQuality(int quality)
{
    return scaled(quality, 1, 31);
}

int crfForQuality(int quality)
{
    return scaled(quality, 12, 51);
}

qint64 framePosition(qint64 elapsedMs, double intervalMs, qint64 pauseOffset)
{
    return roundHalfEven(double(elapsedMs) / intervalMs) - pauseOffset;
}

// At the moment of resume framePosition gives lastPosition again, which WriteRule refuses if that
// frame was written, so the next new position lies one interval on. With 40 ms, last position 50
// and a resume at 4000 ms, the offset is 100 - 50 = 50, and 4040 ms gives 101 - 50 = 51.
qint64 pauseOffsetAt(qint64 elapsedMs, double intervalMs, qint64 lastPosition)
{
    return roundHalfEven(double(elapsedMs) / intervalMs) - lastPosition;
}

bool WriteRule::accept(qint64 position)
{
    // m_last starts at 0, so without m_any a first frame at position 0 would be refused.
    if (m_any && position <= m_last)
        return false;
    m_any = true;
    m_last = position;
    return true;
}

QString recordedTimeText(qint64 seconds)
{
    return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(seconds % 3600 / 60).arg(seconds % 60);
}

QString pauseText(qint64 pauseSeconds)
{
    return QStringLiteral("Pausing: ") + timeText(pauseSeconds);
}

QString statusLine(const QString &recordedTime, const QString &frameSizeText, const QString &compressorName,
                   qint64 framePosition, qint64 writtenCount, const QString &pauseText)
{
    const QString recording =
        QStringLiteral("Recording: ") + recordedTime + QStringLiteral(" - FrameSize: ") + frameSizeText +
        QStringLiteral(" - [") + compressorName + QStringLiteral("] Capture: ") +
        QString::number(framePosition) + QStringLiteral(" - Written: ") + QString::number(writtenCount);
    // The frame shows the start of the line: a pause goes first, so a narrow region still shows it.
    if (!pauseText.isEmpty())
        return pauseText + QStringLiteral(" - ") + recording + QStringLiteral("    ");
    return recording + QStringLiteral("     ");
}

qint64 recordedSeconds(qint64 msSinceStart, qint64 pausedTotalMs)
{
    return std::max<qint64>(0, msSinceStart - pausedTotalMs) / 1000;
}

qint64 pauseLengthSeconds(qint64 msSincePauseStart)
{
    return std::max<qint64>(0, msSincePauseStart) / 1000 + 1;
}

void SoundStartEstimate::addRead(qint64 nowNs, std::optional<qint64> latencyNs, qint64 samplesRead, int rate)
{
    constexpr qint64 kMostLatencyNs = 2'000'000'000;
    if (rate <= 0 || samplesRead <= 0)
        return;
    const qint64 reading = nowNs - samplesRead * 1'000'000'000 / rate;
    if (m_reads % kStretchReads == 0)
        m_stretchEarliest.push_back(reading);
    else
        m_stretchEarliest.back() = std::min(m_stretchEarliest.back(), reading);
    if (latencyNs && *latencyNs >= -kMostLatencyNs && *latencyNs <= kMostLatencyNs)
        m_leastLatency = m_leastLatency ? std::min(*m_leastLatency, *latencyNs) : *latencyNs;
    ++m_reads;
}

qint64 SoundStartEstimate::firstSampleNs() const
{
    if (m_stretchEarliest.empty())
        return 0;
    // nth_element reorders its range, while addRead needs the last element to stay the current
    // stretch, so a copy is used. An even count takes the upper middle: index 2 of 4.
    std::vector<qint64> sorted = m_stretchEarliest;
    const auto middle = sorted.begin() + qptrdiff(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    return *middle - m_leastLatency.value_or(0);
}

} // namespace qm
