/*
 * Decides whether a job request may start and turns a few request values into text and back. Each
 * request type has its own check(), which runs its tests in a fixed order and returns the first
 * reason found as a finished message, or nothing. The tests they share sit in the unnamed
 * namespace and learn about files, cores and clip lengths through the RequestContext passed in, so
 * no state is kept between calls. The check() for the variant hands the held request to the
 * matching overload. The frame size and quality functions at the end keep one spelling for values
 * that travel as text.
 */
#include "core/requests.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace qm::req {

namespace {

using PathKind = RequestContext::PathKind;

// Without a path hook the answer is always a readable, writable file, even for a path meant as a
// folder or as a new output. That is why saveFolderProblem and outputFileProblem also ask whether
// c.path is set before they judge the kind.
RequestContext::PathState stateOf(const RequestContext &c, const QString &path)
{
    if (!c.path)
        return {PathKind::File, true, true};
    return c.path(path);
}

// Why path is no file a job can read, or nothing.
std::optional<QString> inputFileProblem(const RequestContext &c, const QString &path, const QString &what)
{
    if (path.isEmpty())
        return QStringLiteral("no %1 was given").arg(what);
    const auto s = stateOf(c, path);
    // The kind is judged before readability: a default PathState is Missing and unreadable, and
    // the user should hear that the file is missing, not that it cannot be read.
    switch (s.kind) {
    case PathKind::Missing: return QStringLiteral("no such file: ") + path;
    case PathKind::Folder: return QStringLiteral("a folder, not a file: ") + path;
    case PathKind::File: break;
    }
    if (!s.readable)
        return QStringLiteral("cannot be read: ") + path;
    return std::nullopt;
}

// The word in what goes into the message and also chooses a rule: "disc" lets a path that is a
// plain file pass, since a disc may be an image. Changing that word at the caller changes what is
// accepted.
std::optional<QString> inputFolderProblem(const RequestContext &c, const QString &path, const QString &what)
{
    if (path.isEmpty())
        return QStringLiteral("no %1 was given").arg(what);
    const auto s = stateOf(c, path);
    if (s.kind == PathKind::Missing)
        return QStringLiteral("%1 does not exist: %2").arg(what, path);
    if (s.kind != PathKind::Folder && what != QLatin1String("disc"))
        return QStringLiteral("%1 is not a folder: %2").arg(what, path);
    if (!s.readable)
        return QStringLiteral("%1 cannot be read: %2").arg(what, path);
    return std::nullopt;
}

// Only writing is asked of the folder. One that can be written but not read passes.
std::optional<QString> saveFolderProblem(const RequestContext &c, const QString &folder)
{
    if (folder.isEmpty())
        return QStringLiteral("no save folder was given");
    const auto s = stateOf(c, folder);
    if (s.kind == PathKind::Missing)
        return QStringLiteral("the save folder does not exist: ") + folder;
    if (s.kind != PathKind::Folder && c.path)
        return QStringLiteral("the save folder is not a folder: ") + folder;
    if (!s.writable)
        return QStringLiteral("the save folder cannot be written: ") + folder;
    return std::nullopt;
}

// An output given as a file: it must not exist (nothing is ever overwritten) and its folder must
// take files.
std::optional<QString> outputFileProblem(const RequestContext &c, const QString &output)
{
    if (output.isEmpty())
        return std::nullopt;
    if (stateOf(c, output).kind != PathKind::Missing && c.path)
        return QStringLiteral("the output exists already (nothing is overwritten): ") + output;
    // QFileInfo::path() gives "." for a bare file name, so "joined.mp4" is judged by the current
    // folder. The reasons returned from here speak of the save folder, though the folder comes
    // from the output's path.
    return saveFolderProblem(c, QFileInfo(output).path());
}

// The tests on the start and on the window's length need no knowledge of the clip, so they come
// first and also hold when its length is unknown.
std::optional<QString> rangeProblem(const RequestContext &c, const QString &source, const TimeRange &range)
{
    if (range.startSeconds < 0)
        return QStringLiteral("the start time cannot be before the clip's start");
    // A start of 10 with an end of 11 is refused and an end of 12 passes. An end before the start
    // gives a negative difference and is refused by the same test.
    if (range.endSeconds && *range.endSeconds - range.startSeconds < 2)
        return QStringLiteral("the end must come at least 2 seconds after the start");
    if (c.durationSeconds) {
        // An unset or zero length counts as unknown and refuses nothing. For a 60-second clip a
        // start of 59 passes and 60 is refused.
        if (const auto d = c.durationSeconds(source); d && *d > 0 && range.startSeconds >= *d)
            return QStringLiteral("the start (%1 s) is at or past the clip's end (%2 s)")
                .arg(range.startSeconds)
                .arg(*d);
    }
    return std::nullopt;
}

std::optional<QString> coresProblem(const RequestContext &c, int cores, bool hosts)
{
    if (cores < 1)
        return QStringLiteral("the core count must be at least 1, not %1").arg(cores);
    // The local limit is the usable cores held between 1 and 6: 0 reported cores still allow 1,
    // and 16 allow 6. With render hosts the count includes their slots, so this upper limit does
    // not apply.
    if (!hosts && cores > std::min(6, std::max(1, c.usableCores)))
        return QStringLiteral("%1 cores asked for: this machine gives at most %2")
            .arg(cores)
            .arg(std::min(6, std::max(1, c.usableCores)));
    return std::nullopt;
}

std::optional<QString> frameSizeProblem(const QString &frameSize)
{
    // An empty size is valid and means that no size was asked for. Otherwise frameSizeOf decides,
    // which keeps the accepted sizes in one place.
    if (frameSize.isEmpty() || frameSizeOf(frameSize))
        return std::nullopt;
    return QStringLiteral("the frame size must be WxH of even numbers from 16 to 8192, not \"%1\"").arg(frameSize);
}

// Joins several lambdas into one visitor by inheriting the call operator of each. Since std::visit
// must be able to call it for each alternative, a type added to Request fails to compile here
// until it gets a lambda.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
// Lets Overloaded{...} deduce its base types from the lambdas listed in the braces.
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

QString operationName(const Request &request)
{
    return std::visit(Overloaded{
                          [](const ConvertRequest &) { return QStringLiteral("convert"); },
                          [](const CutRequest &) { return QStringLiteral("cut"); },
                          [](const SplitRequest &) { return QStringLiteral("split"); },
                          [](const JoinRequest &) { return QStringLiteral("join"); },
                          [](const SoundRequest &) { return QStringLiteral("sound"); },
                          [](const AddSoundRequest &) { return QStringLiteral("addsound"); },
                          [](const Mp3JoinRequest &) { return QStringLiteral("mp3join"); },
                          [](const SlideshowRequest &) { return QStringLiteral("slideshow"); },
                          [](const RipRequest &) { return QStringLiteral("rip"); },
                      },
                      request);
}

// Can be called before check(): value(0) gives an empty string for an empty list, where an index
// would be out of range.
QString subjectOf(const Request &request)
{
    return std::visit(Overloaded{
                          [](const ConvertRequest &r) { return r.source; },
                          [](const CutRequest &r) { return r.source; },
                          [](const SplitRequest &r) { return r.source; },
                          [](const JoinRequest &r) { return r.clips.value(0); },
                          [](const SoundRequest &r) { return r.source; },
                          [](const AddSoundRequest &r) { return r.clip; },
                          [](const Mp3JoinRequest &r) { return r.files.value(0); },
                          [](const SlideshowRequest &r) { return r.pictureFolder; },
                          [](const RipRequest &r) { return r.disc; },
                      },
                      request);
}

std::optional<QString> check(const ConvertRequest &r, const RequestContext &c)
{
    if (auto p = inputFileProblem(c, r.source, QStringLiteral("clip")))
        return p;
    if (auto p = saveFolderProblem(c, r.saveFolder))
        return p;
    if (r.outputType.trimmed().isEmpty())
        return QStringLiteral("no output type was given");
    if (auto p = frameSizeProblem(r.frameSize))
        return p;
    if (r.volumeGain < 1 || r.volumeGain > 4)
        return QStringLiteral("the volume gain is 1 to 4, not %1").arg(r.volumeGain);
    // C++ keeps the sign in a remainder, so -15 % 10 is -5 and is refused like +15. Zero needs its
    // own test because it divides evenly; no sharpening is expressed by leaving the value unset.
    if (r.sharpnessPercent && (*r.sharpnessPercent < -20 || *r.sharpnessPercent > 50 ||
                               *r.sharpnessPercent % 10 != 0 || *r.sharpnessPercent == 0))
        return QStringLiteral("the sharpness is -20, -10 or +10 to +50 %, not %1").arg(*r.sharpnessPercent);
    // The replacement file is looked at only when it will be used, so a stale path left in the
    // request does not block a job that keeps or drops the sound.
    if (r.sound == SoundChoice::Replace) {
        if (auto p = inputFileProblem(c, r.replacementSound, QStringLiteral("replacement sound")))
            return p;
    }
    // With a device profile, outputType holds the profile's name and not a file type, so asking
    // whether that type holds the codec would make no sense.
    if (!r.deviceProfile && !typeHolds(r.outputType, r.codec))
        return QStringLiteral("%1 cannot hold %2; the types that can: %3")
            .arg(r.outputType, codecItem(r.codec), typesHolding(r.codec).join(QStringLiteral(", ")));
    if (auto p = coresProblem(c, r.cores, !r.renderHosts.isEmpty()))
        return p;
    return rangeProblem(c, r.source, r.range);
}

std::optional<QString> check(const CutRequest &r, const RequestContext &c)
{
    if (auto p = inputFileProblem(c, r.source, QStringLiteral("clip")))
        return p;
    if (auto p = saveFolderProblem(c, r.saveFolder))
        return p;
    // Comes before rangeProblem, which accepts a whole-clip range. A start of 0 with an end set is
    // a real cut and passes.
    if (r.range.wholeClip())
        return QStringLiteral("a cut needs a start, an end or both");
    return rangeProblem(c, r.source, r.range);
}

std::optional<QString> check(const SplitRequest &r, const RequestContext &c)
{
    if (auto p = inputFileProblem(c, r.source, QStringLiteral("clip")))
        return p;
    if (auto p = saveFolderProblem(c, r.saveFolder))
        return p;
    if (r.parts < 2 || r.parts > 12)
        return QStringLiteral("a clip splits into 2 to 12 parts, not %1").arg(r.parts);
    return std::nullopt;
}

std::optional<QString> check(const JoinRequest &r, const RequestContext &c)
{
    if (r.clips.size() < 2)
        return QStringLiteral("a join needs at least two clips");
    for (const QString &clip : r.clips)
        if (auto p = inputFileProblem(c, clip, QStringLiteral("clip")))
            return p;
    // A given output file takes the place of the save folder: its own folder is checked and
    // saveFolder is not looked at.
    if (!r.output.isEmpty())
        return outputFileProblem(c, r.output);
    return saveFolderProblem(c, r.saveFolder);
}

std::optional<QString> check(const SoundRequest &r, const RequestContext &c)
{
    if (auto p = inputFileProblem(c, r.source, r.kind == SoundRequest::Kind::Extract ? QStringLiteral("clip")
                                                                                      : QStringLiteral("sound file")))
        return p;
    if (auto p = saveFolderProblem(c, r.saveFolder))
        return p;
    if (r.outputType.trimmed().isEmpty())
        return QStringLiteral("no sound type was given");
    if (r.channels < 1 || r.channels > 6)
        return QStringLiteral("the sound has 1 to 6 channels, not %1").arg(r.channels);
    if (r.volumeGain < 1 || r.volumeGain > 4)
        return QStringLiteral("the volume gain is 1 to 4, not %1").arg(r.volumeGain);
    // The whole clip needs no time test, so the duration hook is not called for it.
    if (r.range.wholeClip())
        return std::nullopt;
    return rangeProblem(c, r.source, r.range);
}

std::optional<QString> check(const AddSoundRequest &r, const RequestContext &c)
{
    if (auto p = inputFileProblem(c, r.clip, QStringLiteral("clip")))
        return p;
    if (auto p = inputFileProblem(c, r.sound, QStringLiteral("sound file")))
        return p;
    return saveFolderProblem(c, r.saveFolder);
}

std::optional<QString> check(const Mp3JoinRequest &r, const RequestContext &c)
{
    if (r.files.size() < 2)
        return QStringLiteral("an MP3 join needs at least two files");
    for (const QString &f : r.files) {
        if (auto p = inputFileProblem(c, f, QStringLiteral("MP3 file")))
            return p;
        // Only the name's ending is tested, in any letter case; the content is not read here.
        if (!f.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))
            return QStringLiteral("only MP3 files join here: ") + f;
    }
    if (!r.output.isEmpty())
        return outputFileProblem(c, r.output);
    return saveFolderProblem(c, r.saveFolder);
}

std::optional<QString> check(const SlideshowRequest &r, const RequestContext &c)
{
    if (auto p = inputFolderProblem(c, r.pictureFolder, QStringLiteral("the picture folder")))
        return p;
    if (auto p = saveFolderProblem(c, r.saveFolder))
        return p;
    bool ok = false;
    const double rate = r.frameRate.toDouble(&ok);
    if (!ok || rate <= 0 || rate > 60)
        return QStringLiteral("the pictures per second must be above 0 and at most 60, not \"%1\"").arg(r.frameRate);
    if (auto p = frameSizeProblem(r.frameSize))
        return p;
    if (!r.musicFile.isEmpty())
        return inputFileProblem(c, r.musicFile, QStringLiteral("music file"));
    return std::nullopt;
}

std::optional<QString> check(const RipRequest &r, const RequestContext &c)
{
    if (auto p = inputFolderProblem(c, r.disc, QStringLiteral("disc")))
        return p;
    if (r.title < 1 || r.title > 99)
        return QStringLiteral("a disc's titles are numbered 1 to 99, not %1").arg(r.title);
    return saveFolderProblem(c, r.saveFolder);
}

std::optional<QString> check(const Request &r, const RequestContext &c)
{
    // The generic lambda picks the overload by the type held. An alternative added to Request
    // needs its own check(): without one its value would convert back to a Request and this
    // function would call itself without end.
    return std::visit([&c](const auto &x) { return check(x, c); }, r);
}

std::optional<QString> frameSizeOf(const QString &text)
{
    // At most five digits a side keep toInt() within range. The pattern is built once and reused.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch m = re.match(text.trimmed().toLower());
    if (!m.hasMatch())
        return std::nullopt;
    const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
    if (w < 16 || h < 16 || w > 8192 || h > 8192 || w % 2 || h % 2)
        return std::nullopt;
    // Written anew from the numbers, so different spellings give one text: " 1280X0720 " becomes
    // "1280x720".
    return QStringLiteral("%1x%2").arg(w).arg(h);
}

// The quality words are padded to eight characters so that the brackets line up in a list.
// qualityOf compares whole texts, so the padding is part of the value: "Fair     (Small Filesize -
// Fastest)" has five blanks after "Fair".
QString sizeFavorText(Quality quality, FileSize size)
{
    const char *q = "Medium  ";
    const char *speed = "Fast";
    switch (quality) {
    case Quality::Lossless: q = "Lossless"; break;
    case Quality::High: q = "High    "; speed = "Slow"; break;
    case Quality::Medium: break;
    case Quality::Fair: q = "Fair    "; speed = "Fastest"; break;
    }
    const char *s = size == FileSize::Small ? "Small" : size == FileSize::Big ? "Big" : "Average";
    return QStringLiteral("%1 (%2 Filesize - %3)").arg(QLatin1String(q), QLatin1String(s), QLatin1String(speed));
}

std::optional<std::pair<Quality, FileSize>> qualityOf(const QString &text)
{
    // Goes back by building all 12 combinations and comparing, so the wording lives only in
    // sizeFavorText. The match is exact in blanks and letter case. A new Quality or FileSize value
    // must be added to these lists, or its text will not be recognised.
    for (Quality q : {Quality::Lossless, Quality::High, Quality::Medium, Quality::Fair})
        for (FileSize s : {FileSize::Small, FileSize::Average, FileSize::Big})
            if (sizeFavorText(q, s) == text)
                return std::pair{q, s};
    return std::nullopt;
}

} // namespace qm::req
