#pragma once
// How many cores a run may use, and whether splitting a conversion into segments pays for the
// output's video encoder.
//
// The cores come from the program's CPU affinity, lowered by every cgroup v2 CPU quota above it
// (a "cpu.max" of "150000 100000" allows one and a half cores): rounded down, at least 1. The
// machine's online count says nothing about a program pinned to two cores or held to a container's
// quota.

#include <QList>
#include <QString>

#include <optional>

namespace qm
{

// The cores a cgroup v2 "cpu.max" text allows ("<quota> <period>" in microseconds); nothing when
// it says "max" (no limit) or cannot be read.
std::optional<double> cpuMaxCores(const QString &cpuMaxText);

// The cores the program may use: the affinity's CPUs (at least 1), lowered to the smallest of the
// quotas, rounded down, at least 1.
int usableCoreCount(int affinityCores, const QList<std::optional<double>> &quotas);

// The core count the windows offer and report: the usable cores, at most 6.
int offeredCoreCount(int usableCores);

// How well a video encoder spreads one encode over the cores by itself.
enum class EncoderThreading {
    Good,    // x264, x265, SVT-AV1: one job fills a few cores
    Poor,    // VP8/VP9, MPEG-4 ASP, WMV, FLV, H.263: one job keeps about one core busy
    Unknown, // anything else (stream copies, MJPEG, MPEG-1/2): the user's choice stands
};

// The video encoder a conversion uses: the "-vcodec" of its options, else the encoder ffmpeg
// picks for the output's container. Empty when neither says.
QString videoEncoderOf(const QString &conversionOptions, const QString &outputExtension);
EncoderThreading encoderThreading(const QString &encoder);

// The choice of one job or segments for a long conversion.
struct SegmentChoice {
    int segments = 1; // 1: one job
    QString log;      // the log line that says which and why
};

// chosen: the user's core choice (its upper bound); usableCores: what the program may use. A poorly
// threaded encoder gets one segment per usable core up to the choice; a well threaded one already
// fills two or three cores alone, so it is split only from four usable cores on; an unknown encoder
// keeps the choice.
SegmentChoice chooseSegments(int chosen, int usableCores, const QString &encoder);

// The decoder threads of the ffmpeg threads head: 2, fewer when fewer cores may be used.
int headDecoderThreads(int usableCores);

} // namespace qm
