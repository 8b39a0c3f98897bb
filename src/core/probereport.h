#pragma once
// Reading the ffmpeg probe report: the report buffer, the selection of the Duration, Video and
// Audio lines, and the three parses into the clip facts, a list row and the audio facts.
//
// The parses rely only on the report's markers ("Duration:", "Video:", "Audio:", "kb", "Hz",
// "tbr", ...). A figure that is missing or not a number leaves the fallback of the record, never
// an error: a report of a file ffmpeg cannot read parses to the defaults.
//
//   ProbeReport report;  report.append(chunk) ... for each chunk
//   ClipFacts facts = parseClipFacts(selectProbeLines(report.takeLines(), DurationTest::Trimmed), facts);

#include "core/clipfacts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm
{

// One probe kind's report: every chunk is appended to the whole text, so a line (or a UTF-8
// character) split across chunks is joined again. Lines end with CR, LF or CR LF.
// Not thread-safe: the owner guards it.
class ProbeReport
{
public:
    void append(const QByteArray &chunk) { m_text += chunk; }
    QStringList lines() const;
    // The lines, and the buffer emptied.
    QStringList takeLines();
    void clear() { m_text.clear(); }
    bool isEmpty() const { return m_text.isEmpty(); }
    const QByteArray &text() const { return m_text; }

private:
    QByteArray m_text;
};

// Splits a text into lines at CR, LF and CR LF.
QStringList splitReportLines(const QString &text);

// The lines a parse reads. A later line of a kind replaces an earlier one; a kind that never
// occurs stays empty.
struct ProbeLines {
    QString duration, video, audio;
    bool interleaved = false; // a line mentions "monotone"
    // The display rotation of the first video stream (its "displaymatrix" side data), 0 to 359.
    int rotation = 0;
    // The channels of every audio stream, in stream order.
    QList<int> audioChannels;
    // Subtitles, attachments, chapters and creation time of the input.
    ClipCarry carried;
};

// Whether the Duration test is made on the trimmed line (clip parse) or on the line as printed
// (list and audio parses); both catch "Duration:".
enum class DurationTest { Trimmed, Untrimmed };

ProbeLines selectProbeLines(const QStringList &report, DurationTest test = DurationTest::Trimmed);

// The duration read from a Duration line: HH:MM:SS without its fraction, or empty when the line
// gives none (N/A, no line). Hours may pass 23.
QString durationTextOf(const QString &durationLine);
// The picture size of a Video line, "WxH", or empty.
QString frameSizeOf(const QString &videoLine);
// The picture size as shown: width and height swapped for a quarter turn (90 or 270 degrees).
QString displayedFrameSize(const QString &frameSize, int rotation);
// The rotation of a "displaymatrix: rotation of -90.00 degrees" line, 0 to 359; nullopt for any
// other line.
std::optional<int> displayRotationOf(const QString &line);
// The channels of an Audio line ("mono" 1, "stereo" 2, "5.1(side)" 6, "4 channels" 4); 2 when the
// line names none.
int channelsOf(const QString &audioLine);
// "5.1", "7.1", "stereo", "mono" or "N-channel": how a row names a channel count.
QString channelsName(int channels);

// Width / height of a "WxH" frame size, and the " -aspect 1.778" option; 0 and " " when the size is
// not two whole numbers around an "x" or the height is 0. The option panel uses it for a preset.
struct Aspect {
    double ratio = 0.0;
    QString option = QStringLiteral(" ");
};
Aspect aspectOfFrameSize(const QString &frameSize);

// Clip-information parse: every field of the clip facts from the report lines. The audio bitrate
// and frequency keep the previous clip's values when the report has no usable audio line.
ClipFacts parseClipFacts(const ProbeLines &lines, const ClipFacts &previous);

// The two sub-items a video list row gets: frame size and duration, or "N/A" and
// "Invalid data found" when the frame size is shorter than 2 characters.
QStringList clipRowItems(const QString &frameSize, const QString &durationText);

// List-information parse: the row's two sub-items (an unreadable duration shows
// "Invalid data found").
QStringList parseListRow(const ProbeLines &lines);

// Audio-information parse.
AudioFacts parseAudioFacts(const ProbeLines &lines);
// The Info sub-item of an audio row:
// "Duration: 00:03:05; Frequency: 44100; Bitrate: 128kb/s; Channels: 2 (Stereo)".
QString audioInfoText(const AudioFacts &facts);

// The partial-clip values from the option panel's start time, encode time (seconds) and clip
// runtime texts. An encode time that is not a whole number gives 0 seconds.
PartialClipValues partialClipValues(const QString &startTime, const QString &encodeTime,
                                    const QString &clipRuntime);

// The test-mode summary of a clip parse, as MemoClipInfo shows it (two line breaks inside);
// doneIn is the elapsed text of the parse.
QString clipInfoSummary(const ClipFacts &facts, const QString &doneIn);

} // namespace qm
