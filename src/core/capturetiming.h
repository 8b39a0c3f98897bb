#pragma once
// The screen recorder's timing rules: the frame-rate and quality tables, where each grabbed frame goes
// in the stream (its position comes from the clock, never from counting frames, so a slow grab leaves
// positions empty instead of making the video run fast), pause offsets, the clock's texts and the
// status line of the recording frame. Pure rules: the recording engine and the windows call them.

#include <QString>

#include <optional>
#include <vector>

namespace qm
{

// One entry of the frame-rate list: the pause between grabs the list names (shown as "RecordMs ="),
// the frame interval that positions are computed with, and the rate the file plays at.
struct FrameTiming {
    int pacingSleepMs = 37;
    double intervalMs = 40.0;
    int playbackRate = 25;
};
inline constexpr int kFrameTimingCount = 8;
// Entry 0..7 (20, 25, 30, 40, 50, 60, 70, 80 fps; 30 fps uses 33.37 ms). An index outside the
// list gives the values used before any entry is applied (25 fps).
FrameTiming frameTiming(int index);

// The recorder's quality value (0..10000, higher is better) of quality entry 0..6: 3900, 4900, 5900,
// 6900, 7900, 8900, 9700. An index outside the list gives 8900, the value before any entry is applied.
int qualityValue(int index);
// The quality a recording starts with: a value below 4000 is recorded as 7900.
int recordQuality(int quality);

// How the quality value maps onto an encoder's own scale. Encoders with a fixed quantiser scale
// (MPEG-4, MPEG-1/2, MJPEG, H.263, ...) take qscale 1 (best) to 31: 10000 -> 1, 0 -> 31, linear,
// rounded (7900 -> 7, 8900 -> 4, 9700 -> 2). Encoders with a constant-rate factor (x264, x265, VP8/9,
// AV1) take crf 12 (10000) to 51 (0), linear, rounded (7900 -> 20, 8900 -> 16).
int qscaleForQuality(int quality);
int crfForQuality(int quality);

// Position of a frame grabbed elapsedMs after writing began: elapsed / interval rounded to the
// nearest whole number (halves to the even neighbour), minus the pause offset.
qint64 framePosition(qint64 elapsedMs, double intervalMs, qint64 pauseOffset);
// The pause offset set on resume, so that the next position follows lastPosition, the position of the
// last frame grabbed before the pause: round(elapsed / interval) - lastPosition.
qint64 pauseOffsetAt(qint64 elapsedMs, double intervalMs, qint64 lastPosition);

// Decides which grabbed frames are written: the first frame of a recording always, later frames only
// at a position greater than every position written before. Each position is written at most once
// and never out of order; positions no frame reached stay empty.
class WriteRule
{
public:
    bool accept(qint64 position);
    bool anyWritten() const { return m_any; }
    qint64 lastWritten() const { return m_last; }

private:
    bool m_any = false;
    qint64 m_last = 0;
};

// Recorded seconds as "H:M:S" with no leading zeros ("0:1:5", "18:12:16"); 64-bit, nothing wraps.
QString recordedTimeText(qint64 seconds);
// "Pausing: HH:MM:SS" for a pause of the given length.
QString pauseText(qint64 pauseSeconds);

// The recording frame's status line: "Recording: " + recorded time text + " - FrameSize: " + frame
// size text + " - [" + compressor short name + "] Capture: " + frame position + " - Written: " +
// written count + "     ". While paused the pause text leads, pause text + " - " + the same: the frame
// clips the line at its width, and the pause is what must show.
QString statusLine(const QString &recordedTime, const QString &frameSizeText, const QString &compressorName,
                   qint64 framePosition, qint64 writtenCount, const QString &pauseText);
// What the frame shows until the first tick.
inline constexpr char kFirstStatusLine[] = "Recording...   ";

// The clock of a recording. recordedSeconds: the whole seconds of picture in the file, the time since
// the capture started minus the time spent paused (both in ms), so the clock shows what the file holds.
// pauseLengthSeconds: the running pause as the pause text counts it, whole seconds plus one.
qint64 recordedSeconds(qint64 msSinceStart, qint64 pausedTotalMs);
qint64 pauseLengthSeconds(qint64 msSincePauseStart);

// Where a recording's sound begins on the capture clock, told by the whole stream rather than by one
// early figure. A read that returns at `now` with the stream's count of samples at n says the first
// sample was captured at now - n / rate less the time the samples waited (the server's latency
// figure). The waits of a stream are steady, and no read can come before its samples were
// captured, so the earliest such reading of each stretch of reads is the one with the least wait
// (a reader that woke late, on a loaded machine, reads later, never earlier). The latency figure
// is taken at its least over the whole stream: a server's first figures can be far off (PulseAudio
// reports 170 to 700 ms at the first reads of a monitor source, and 0 once it has settled, while
// the reads come at an even pace all along), so one early figure placed the sound up to half a
// second early. Stretches of 64 reads (1.5 s) and the median over them keep a sound clock that
// drifts against the capture clock placed by the middle of the recording.
//
//   SoundStartEstimate start;
//   start.addRead(clockNs(), latencyNs, samplesSoFar, 48000);   // after every read
//   const qint64 firstSampleNs = start.firstSampleNs();
class SoundStartEstimate
{
public:
    // A read that returned at nowNs and brought the stream's count of samples (per channel) to
    // samplesRead; latencyNs: the server's latency figure then, nothing when it cannot tell (a figure
    // beyond 2 s either way counts as none). A monitor's figure is negative: its sound is handed
    // over before the sink plays it, and it belongs where it is heard.
    void addRead(qint64 nowNs, std::optional<qint64> latencyNs, qint64 samplesRead, int rate);
    // The clock time (ns) of the stream's first sample; 0 before any read.
    qint64 firstSampleNs() const;
    int reads() const { return m_reads; }

    static constexpr int kStretchReads = 64;

private:
    std::vector<qint64> m_stretchEarliest; // per stretch of reads: the earliest now - n / rate
    std::optional<qint64> m_leastLatency;  // the least latency figure the server gave
    int m_reads = 0;
};

} // namespace qm
