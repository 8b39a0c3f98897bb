#pragma once
// Cuts without re-encoding that keep every picture. A stream copy can only start on a key frame:
// the copy is sought before the input to the key frame itself, and its video ends after a counted
// number of packets, so a part holds exactly the pictures between two key frames. A frame-exact
// cut of an H.264 or HEVC clip in MP4, MOV, M4V or Matroska, or of a VP9 clip in WebM or Matroska,
// re-encodes only the pictures from the mark to the next key frame (and from the last key frame to
// the end mark) with the clip's codec, profile, level, pixel format and bit rate at a fast preset,
// copies the rest and joins the pieces losslessly. A mark on a key frame re-encodes nothing.
//
// Every cut starts on the first picture at its mark (ClipFrames::firstPictureFrom), and its sound
// starts where that picture's time says: the picture keeps the distance from the start of the sound
// that the clip's own first picture has.
//
// The clip's packets come from one ffprobe run (frameProbeCommand); every time here is in seconds
// from the clip's start, as ffmpeg's -ss counts it.

#include "core/command.h"
#include "core/cutpictures.h"
#include "core/toolcommands.h"

#include <QHash>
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
    qint64 videoBytes = 0;      // the video packets' sizes together (0: unknown)
    QList<VideoPacket> packets; // decode order
    QList<double> soundPackets; // the first sound stream's packet times, in stream order

    bool hasVideo() const { return !packets.isEmpty(); }
    // Presentation times of the key frames, in decode order.
    QList<double> keyTimes() const;
    // The first picture at a mark, the one rule of every cut, split and time window: the clip's
    // first picture whose time is at or after t, counted from the clip's start, as ffmpeg's
    // accurate seek picks it (t itself when no picture is). A picture shown 1 ms before the mark is
    // not at it.
    double firstPictureFrom(double t) const;
    // Pictures from the first picture at `from` up to the first picture at `to`; to < 0: to the end.
    int picturesIn(double from, double to) const;
    // How long after the start of the sound the clip's first picture is shown (negative: before
    // it); 0 without sound. Offsets over a second are taken as the clip's layout, not its sync: 0.
    double soundOffset() const;
    // Where the sound of an output whose first picture is the clip's at `picture` starts: that
    // picture less the clip's sound offset, moved to the nearest start of a sound packet (a copy
    // cannot start inside one).
    double soundStartFor(double picture) const;
    // The video's bit rate in bits a second (0: unknown).
    qint64 videoBitRate() const;
    // True when some key frame is followed by pictures shown before it (an open group of
    // pictures): such a key frame cannot start a joined piece as it is.
    bool openGop() const;
    // Pictures decoded after the key frame at index i but shown before it (its leading pictures).
    int leadingPictures(int i) const;
};

// ffprobe -show_entries for the streams' facts and packets (no decoding).
Command frameProbeCommand(const QString &ffprobe, const QString &clip);
// Reads ffprobe's compact report. read stays false without a "format|" line.
ClipFrames parseFrameProbe(const QStringList &lines);

// The encoder options that give a piece the clip's codec, profile, level and pixel format, or
// nothing when that codec or profile cannot be matched.
// inOrder: pictures in presentation order (no B-frames), for pieces that follow copied pictures:
// their decode times then never fall before the copied pictures'.
std::optional<QString> matchingEncoderOptions(const ClipFrames &f, bool inOrder = false);
// Whether the container and codec allow a frame-exact cut by joined pieces.
bool exactCutFormat(const QString &sourceExtension, const ClipFrames &f);
// Whether a frame-exact cut can be made: the format, a matching encoder, and key frames that can
// start a piece (HEVC's leading pictures are left out of the first copied group; other codecs'
// open groups cannot be joined). why: the reason said when it cannot.
bool exactCutPossible(const QString &sourceExtension, const ClipFrames &f, QString *why = nullptr);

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
    // Packets of the output's video to decode to see its pictures come in order across a seam
    // where HEVC's copied pictures follow re-encoded ones (0: nothing to see). Their picture
    // numbers may wrap there and put the copied pictures before the re-encoded ones. Such a join
    // may also move the first copied picture's decode time up (its leading pictures are left out):
    // the decoded order judges it then.
    int orderCheck = 0;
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
inline const QString kNotAskedExact = QStringLiteral("no frame-exact cut was asked for");


} // namespace qm::cut
