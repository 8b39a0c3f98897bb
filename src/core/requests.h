#pragma once
// What a job needs, in its own words: one request per operation, built by a front end (the windows
// from their widgets, the command line from its arguments) and run by the engine. A request names
// files, types, qualities, times and counts; never a tab, a widget, a row or a caption.
//
// check() gives the reason a start is refused before anything runs, or nothing when the request may
// start. It looks at the file system only through RequestContext, so every rule is tested with a
// table of made-up files.
//
//   qm::req::ConvertRequest r;
//   r.source = "/v/a.mov";
//   r.saveFolder = "/v/out/";
//   r.outputType = ".mp4";
//   if (const auto why = qm::req::check(r, context)) { say *why; }

#include "core/renderhosts.h"
#include "core/videocodecs.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <variant>

namespace qm::req {

// A time window of a clip in seconds from its start; an unset end is the clip's end.
struct TimeRange {
    qint64 startSeconds = 0;
    std::optional<qint64> endSeconds;
    bool wholeClip() const { return startSeconds == 0 && !endSeconds; }
    bool operator==(const TimeRange &) const = default;
};

// The converter's quality and file-size choice.
enum class Quality { Lossless, High, Medium, Fair };
enum class FileSize { Small, Average, Big };

// What happens to the clip's sound in a conversion.
enum class SoundChoice { Keep, Replace, None };

struct ConvertRequest {
    QString source;
    QString saveFolder; // where the output goes
    // ".mp4", ".mkv", ... or a device profile's name ("iPhone", "Android - Small Screen").
    QString outputType = QStringLiteral(".avi");
    bool deviceProfile = false; // outputType names a device profile
    Quality quality = Quality::Medium;
    FileSize fileSize = FileSize::Average;
    VideoCodec codec = VideoCodec::TypeDefault;
    QString renderDevice; // the VA-API device a hardware codec encodes on ("/dev/dri/renderD128")
    // "WxH", or empty for the clip's own frame size.
    QString frameSize;
    int volumeGain = 1;                    // 1 (no gain) to 4 (300 % gain)
    std::optional<int> sharpnessPercent;   // -20, -10, +10 ... +50; unset: none
    SoundChoice sound = SoundChoice::Keep;
    QString replacementSound;              // the sound file for SoundChoice::Replace
    TimeRange range;                       // the whole clip by default
    int cores = 1;                         // 1: one job; more: parallel segments where they win
    QList<hosts::RenderHost> renderHosts;  // segments also go to these hosts (cores counts their slots)
    QString renderHostsKey;                // the ssh identity file; empty: the agent and default keys
    bool exactCut = true;                  // a same-type cut starts on the marked picture
    bool deleteTempFiles = true;
    bool operator==(const ConvertRequest &) const = default;
};

// A cut without re-encoding: the clip's own type, from the key frame at or before the start, or from
// the marked picture itself when exact (the head up to the next key frame is re-encoded).
struct CutRequest {
    QString source;
    QString saveFolder;
    TimeRange range;
    bool exact = false;
    bool operator==(const CutRequest &) const = default;
};

struct SplitRequest {
    QString source;
    QString saveFolder;
    int parts = 2; // 2 to 12
    bool exact = false;
    bool operator==(const SplitRequest &) const = default;
};

struct JoinRequest {
    QStringList clips;     // in order, two or more of one type
    QString output;        // the joined file; empty: named after the first clip in saveFolder
    QString saveFolder;
    bool force = false;    // join clips whose streams differ
    bool operator==(const JoinRequest &) const = default;
};

// Sound out of a clip (extract) or a sound file into another type (convert).
struct SoundRequest {
    enum class Kind { Extract, Convert };
    Kind kind = Kind::Extract;
    QString source;
    QString saveFolder;
    QString outputType = QStringLiteral("mp3"); // "mp3", "aac", "wav", "wma", "ogg", "flac"
    QString sampleRate;                         // "44100"; empty: the source's
    QString bitrate;                            // "128k"; empty: the source's
    int channels = 2;
    int volumeGain = 1;
    TimeRange range;
    bool operator==(const SoundRequest &) const = default;
};

// A clip's sound replaced by a sound file.
struct AddSoundRequest {
    QString clip;
    QString sound;
    QString saveFolder;
    bool operator==(const AddSoundRequest &) const = default;
};

struct Mp3JoinRequest {
    QStringList files; // in order
    QString output;    // empty: "Joined.mp3" in saveFolder
    QString saveFolder;
    bool operator==(const Mp3JoinRequest &) const = default;
};

struct SlideshowRequest {
    QString pictureFolder;
    QStringList pictures; // in order; empty: every picture of the folder by name
    QString saveFolder;
    QString outputType = QStringLiteral(".avi");
    QString frameRate = QStringLiteral("0.2"); // pictures per second
    QString frameSize;                         // "WxH"; empty: the pictures' own
    QString musicFile;
    bool mencoderEngine = false;
    bool operator==(const SlideshowRequest &) const = default;
};

// One title of a disc, a disc image or a disc folder.
struct RipRequest {
    enum class Engine { Mencoder, Makemkv };
    QString disc;  // a device ("/dev/sr0"), an image (.iso) or a folder holding VIDEO_TS
    int title = 1; // from 1
    Engine engine = Engine::Mencoder;
    QString saveFolder;
    bool operator==(const RipRequest &) const = default;
};

using Request = std::variant<ConvertRequest, CutRequest, SplitRequest, JoinRequest, SoundRequest,
                             AddSoundRequest, Mp3JoinRequest, SlideshowRequest, RipRequest>;

// The operation's name as the command line and the logs say it ("convert", "cut", "split", "join",
// "sound", "addsound", "mp3join", "slideshow", "rip").
QString operationName(const Request &request);
// The file (or folder) a job works on, shown until its output is known.
QString subjectOf(const Request &request);

// What check() may know of the machine and the files.
struct RequestContext {
    enum class PathKind { Missing, File, Folder };
    struct PathState {
        PathKind kind = PathKind::Missing;
        bool readable = false;
        bool writable = false;
    };
    // The state of a path; unset: every path is a readable, writable file.
    std::function<PathState(const QString &path)> path;
    int usableCores = 1;
    // The clip's length in seconds when known (for the time range); unset: unknown.
    std::function<std::optional<qint64>(const QString &path)> durationSeconds;
};

std::optional<QString> check(const ConvertRequest &r, const RequestContext &c);
std::optional<QString> check(const CutRequest &r, const RequestContext &c);
std::optional<QString> check(const SplitRequest &r, const RequestContext &c);
std::optional<QString> check(const JoinRequest &r, const RequestContext &c);
std::optional<QString> check(const SoundRequest &r, const RequestContext &c);
std::optional<QString> check(const AddSoundRequest &r, const RequestContext &c);
std::optional<QString> check(const Mp3JoinRequest &r, const RequestContext &c);
std::optional<QString> check(const SlideshowRequest &r, const RequestContext &c);
std::optional<QString> check(const RipRequest &r, const RequestContext &c);
std::optional<QString> check(const Request &r, const RequestContext &c);

// A frame size as "WxH" (blanks and letter case ignored) when the text is one of even numbers from
// 16 to 8192, or nothing.
std::optional<QString> frameSizeOf(const QString &text);

// The size-favour choice of the converter for a quality and file size
// ("Medium   (Average Filesize - Fast)"), and back (nothing for a line that is no choice).
QString sizeFavorText(Quality quality, FileSize size);
std::optional<std::pair<Quality, FileSize>> qualityOf(const QString &sizeFavorText);

} // namespace qm::req
