#pragma once
// Cuts without re-encoding that keep every picture. A stream copy can only start on a key frame:
// the copy is sought before the input to the key frame itself, and its video ends after a counted
// number of packets, so a part holds exactly the pictures between two key frames. A frame-exact
// cut of an H.264 or HEVC clip in MP4, MOV, M4V or Matroska re-encodes only the pictures from the
// mark to the next key frame (and from the last key frame to the end mark) with the clip's codec,
// profile, level and pixel format, copies the rest and joins the pieces losslessly.
//
// The clip's video packets come from one ffprobe run (frameProbeCommand); every time here is in
// seconds from the clip's start, as ffmpeg's -ss counts it.

#include "core/command.h"
#include "core/toolcommands.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm::cut
{

struct VideoPacket {
    double pts = 0;   // presentation time
    bool key = false; // a key frame: a copy may start here
};

// What the frame probe read about a clip's first video stream.
struct ClipFrames {
    bool read = false; // the probe answered
    QString codec;     // "h264", "hevc", "mpeg4", ...
    QString profile;   // "High", "Main 10", ...
    int level = -1;    // as the probe prints it (H.264: 31 for 3.1; HEVC: 93 for 3.1)
    QString pixFmt;    // "yuv420p"
    double frameDuration = 0.04;
    QList<VideoPacket> packets; // decode order

    bool hasVideo() const { return !packets.isEmpty(); }
    // Presentation times of the key frames, in decode order.
    QList<double> keyTimes() const;
    // Pictures shown in [from, to); to < 0: to the end.
    int picturesIn(double from, double to) const;
    // The first picture shown at or after t (t itself when no picture is); a picture less than half
    // a picture's time before t counts as at t.
    double pictureAtOrAfter(double t) const;
    // The same without that allowance: the first picture shown at t or later (t when none is).
    double firstPictureFrom(double t) const;
    // True when some key frame is followed by pictures shown before it (an open group of
    // pictures): such a key frame cannot start a joined piece.
    bool openGop() const;
};

// ffprobe -show_entries for the first video stream's facts and packets (no decoding).
Command frameProbeCommand(const QString &ffprobe, const QString &clip);
// Reads ffprobe's compact report. read stays false without a "format|" line.
ClipFrames parseFrameProbe(const QStringList &lines);

// The encoder options that give a piece the clip's codec, profile, level and pixel format, or
// nothing when that codec or profile cannot be matched.
std::optional<QString> matchingEncoderOptions(const ClipFrames &f);
// Whether the container and codec allow a frame-exact cut by joined pieces.
bool exactCutFormat(const QString &sourceExtension, const ClipFrames &f);

enum class CutKind {
    Time,     // no video (or none readable): cut on time
    KeyFrame, // a stream copy from a key frame
    Exact,    // starts on the marked picture
};

struct CutSpec {
    Command head; // the tool's head ("ffmpeg24503 -cb")
    QString clipPath;
    QString outputPath;
    QString sourceExtension;
    QString inputOptions; // before the clip's "-i": " -async 1 "
    QString audioOption;  // " -acodec copy ", " -an ", ...
    QString trailOptions; // after the video codec: " -sn -y ", " -scodec copy -y "
    double start = 0;     // the asked range
    double end = -1;      // < 0: to the clip's end
    bool exact = true;    // try the frame-exact cut
    QString workStem;     // temporary pieces: workStem + "head.ts", "tail.ts" ... (extra tool folder)
    int rotation = 0;     // the clip's display rotation (degrees counter-clockwise, as the clip facts)
    Command mkvmerge;     // gives a Matroska output the rotation (ffmpeg writes none there)
};

// One command of a cut; writeFile/fileText: a file the step needs, written before it runs.
struct CutStep {
    Command command;
    QString writeFile;
    QByteArray fileText;
    bool join = false; // joins the pieces of a frame-exact cut
};

struct CutJob {
    CutKind kind = CutKind::Time;
    double start = 0;  // where the output really starts
    double end = -1;   // where it ends (< 0: the clip's end)
    int pictures = -1; // pictures the range holds (-1: unknown)
    int seams = 0;     // joins of pieces
    QList<CutStep> steps;
    QStringList tempFiles; // deleted when the cut ends
    QString note;          // said in the row when the cut is not where it was asked
};

// The cut of the range: frame-exact where the clip allows it and spec.exact, else a key-frame cut
// from the key frame at or before the start, else (no video) a cut on time. A rotated clip's
// output keeps the rotation: re-encoded pictures keep the stored shape, a joined MP4 or MOV is
// given the rotation, and a Matroska output is written through mkvmerge, which sets it.
CutJob planCut(const ClipFrames &f, const CutSpec &spec);
// The key-frame cut alone; why: the reason said in the note when the start moves.
CutJob planKeyFrameCut(const ClipFrames &f, const CutSpec &spec, const QString &why);

// "Cut at the key frame at HH:MM:SS: <why>"
QString keyFrameNote(double keyTime, const QString &why);
inline const QString kNoExactFormat =
    QStringLiteral("the clip's format allows no exact cut without re-encoding");
inline const QString kOpenGop = QStringLiteral("the clip's pictures refer across its key frames (open GOP)");
inline const QString kNoCleanJoin = QStringLiteral("the re-encoded pictures would not join cleanly");

// What a written output holds: its first video stream's pictures (counted packets) and the start
// of its first video and first sound stream (-1 when missing).
struct StreamPictures {
    bool read = false;
    int pictures = -1;
    double videoStart = -1;
    double audioStart = -1;
};
Command pictureCountCommand(const QString &ffprobe, const QString &path);
StreamPictures parseStreamPictures(const QStringList &lines);

// Why an output that should hold `expected` pictures is not right; empty when it is. An output
// may miss one picture per seam of joined pieces.
QString pictureShortfall(int expected, int seams, int found);

} // namespace qm::cut
