#pragma once
// What the probes learn about a media file from the ffmpeg report.
//
// ClipFacts is the single record of the picked clip: every conversion, trim, split and join command
// reads it. AudioFacts is the record of the picked audio file. Both start with the defaults a probe
// falls back to when the report does not give a figure.

#include "core/clipcarry.h"
#include "core/videocodecs.h"

#include <QString>
#include <QtGlobal>

namespace qm
{

struct ClipFacts {
    // Clip duration without its fraction, HH:MM:SS (hours may pass 23); "00:30:00" when unknown.
    QString durationText = QStringLiteral("00:30:00");
    // durationText in whole seconds.
    qint64 durationSeconds = 1800;
    // Overall bitrate from the Duration line, kb/s; 5080 when absent.
    int videoBitrate = 5080;
    // Picture size of the video stream as it is shown, "WxH" (e.g. "720x1280" for a phone's
    // portrait clip stored as 1280x720 with a quarter-turn display rotation); may be empty.
    QString frameSize;
    // The display rotation of the video stream, degrees counter-clockwise, 0 to 359.
    int rotation = 0;
    // The first video stream's pixel format and colour tags.
    PictureFacts picture;
    // The tbr figure of the video stream (e.g. "29.97"); empty when absent.
    QString frameRate;
    // Width divided by height; 0 when the frame size is not two whole numbers around an "x".
    double aspectRatio = 0.0;
    // " -aspect 1.778 " style option, or a single blank.
    QString aspectOption = QStringLiteral(" ");
    // From the audio stream line, kb/s; 192 when absent, never above 192.
    int audioBitrate = 192;
    // " -ab <audioBitrate>k ", or a single blank when the clip has no audio.
    QString audioBitrateOption = QStringLiteral(" -ab 192k ");
    // From the audio stream line, Hz; 44100 when absent; anything below 41000 becomes 44100.
    int audioFrequency = 44100;
    // " -ar <audioFrequency> ", or a single blank when the clip has no audio.
    QString audioFrequencyOption = QStringLiteral(" -ar 44100 ");
    // The report holds no usable audio stream line.
    bool noAudio = false;
    // Sound tracks (audio streams) of the clip, and the channels of the first and of the widest.
    int audioTracks = 0;
    int audioChannels = 0;
    int widestAudioChannels = 0;
    // "================No Audio============" while noAudio, else empty (shown in test mode).
    QString noAudioNote;
    // A report line mentions "monotone".
    bool interleaved = false;
    // Subtitles, attachments, chapters and creation time, handed on to every output.
    ClipCarry carried;
};

struct AudioFacts {
    // HH:MM:SS; "00:10:00" when the report gives none.
    QString audioDurationText = QStringLiteral("00:10:00");
    qint64 audioDurationSeconds = 600;
    // Figure followed by "k", e.g. "128k".
    QString audioBitrateText;
    // e.g. "44100".
    QString audioFrequencyText;
    // "2 (Stereo)", "1 (Mono)" or the figure as reported.
    QString channelsText;
};

// The partial-clip values the option panel keeps in step with the time marks; each clip probe
// refreshes them from the panel's start, encode-time and runtime texts.
struct PartialClipValues {
    qint64 partialSeconds = 0; // the encode-time text as a whole number of seconds
    QString clipRuntimeText;   // the clip runtime text as shown
    QString partialClipOption; // " -ss <start> -t <encode time> "
};

} // namespace qm
