// Each request's checks against a table of made-up files: what is refused before anything runs,
// with its reason, and what may start.

#include "core/requests.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

using namespace qm::req;
using PathKind = RequestContext::PathKind;

// A made-up machine for the checks to ask. Paths are looked up by their exact text, and one that
// is not in the table gets a default-constructed PathState, which is how the cases below get a
// missing clip, folder or disc. The two flags say whether the path can be read and whether it can
// be written.
RequestContext machine()
{
    // Static because the lambda below uses the table without capturing it and is called after this
    // function has returned. "/v" and "/v/" are separate keys: the first stands in as a clip that
    // is a folder, the second is the usual save folder.
    static const QHash<QString, RequestContext::PathState> files = {
        {"/v/a.mov", {PathKind::File, true, true}},
        {"/v/b.mov", {PathKind::File, true, true}},
        {"/v/locked.mov", {PathKind::File, false, false}},
        {"/v/song.mp3", {PathKind::File, true, true}},
        {"/v/tune.mp3", {PathKind::File, true, true}},
        {"/v/ab.mkv", {PathKind::File, true, true}},
        {"/v", {PathKind::Folder, true, true}},
        {"/v/", {PathKind::Folder, true, true}},
        {"/ro/", {PathKind::Folder, true, false}},
        {"/pics", {PathKind::Folder, true, false}},
        {"/dev/sr0", {PathKind::File, true, false}},
    };
    RequestContext c;
    c.path = [](const QString &p) { return files.value(p); };
    // The cases count on this number: 999 cores are refused with "at most 2", and 5 cores are too
    // many until a render host is added.
    c.usableCores = 2;
    // Every path is 60 seconds long, so a range of 75 to 90 starts past the end while 7 to 19
    // fits.
    c.durationSeconds = [](const QString &) { return std::optional<qint64>(60); };
    return c;
}

// Starts from a request that passes and lets the case change it, so a refusal comes from the
// change alone. A new default here must keep the unchanged request valid, or the convert cases
// stop testing what they name.
ConvertRequest convert(std::function<void(ConvertRequest &)> change = {})
{
    ConvertRequest r;
    r.source = "/v/a.mov";
    r.saveFolder = "/v/";
    r.outputType = ".mp4";
    // The default argument is an empty std::function, and calling one throws.
    if (change)
        change(r);
    return r;
}

SoundRequest sound(const QString &source, int channels = 2)
{
    SoundRequest r;
    r.source = source;
    r.saveFolder = "/v/";
    r.channels = channels;
    return r;
}

// The rate is text, as the request holds it: "0.2" shows each picture for 5 seconds, and "0" is
// the refused case.
SlideshowRequest slideshow(const QString &folder, const QString &rate = "0.2")
{
    SlideshowRequest r;
    r.pictureFolder = folder;
    r.saveFolder = "/v/";
    r.frameRate = rate;
    return r;
}

RipRequest rip(const QString &disc, int title, RipRequest::Engine engine = RipRequest::Engine::Mencoder)
{
    RipRequest r;
    r.disc = disc;
    r.title = title;
    r.engine = engine;
    r.saveFolder = "/v/";
    return r;
}

// Fills either the output or the save folder, not both: a named output leaves the folder empty,
// and an empty output puts the joined file in "/v/".
JoinRequest join(const QStringList &clips, const QString &output)
{
    JoinRequest r;
    r.clips = clips;
    r.output = output;
    r.saveFolder = output.isEmpty() ? "/v/" : "";
    return r;
}

struct Case {
    const char *name;
    Request request;
    QString refusal; // a part of the reason; empty: it may start
};

TEST(RequestChecks, RefuseWithTheirReasonBeforeAnythingRuns)
{
    // Limits are tried from both sides where it matters: 12 parts may start and 13 may not, and a
    // replaced sound is refused without its file and accepted with it.
    const QList<Case> cases = {
        {"plain convert", convert(), ""},
        {"missing clip", convert([](auto &r) { r.source = "/v/gone.mov"; }), "no such file: /v/gone.mov"},
        {"unreadable clip", convert([](auto &r) { r.source = "/v/locked.mov"; }), "cannot be read"},
        {"clip is a folder", convert([](auto &r) { r.source = "/v"; }), "a folder, not a file"},
        {"read-only save folder", convert([](auto &r) { r.saveFolder = "/ro/"; }), "cannot be written"},
        {"missing save folder", convert([](auto &r) { r.saveFolder = "/nope/"; }), "does not exist"},
        {"zero cores", convert([](auto &r) { r.cores = 0; }), "at least 1"},
        {"999 cores", convert([](auto &r) { r.cores = 999; }), "at most 2"},
        {"range past the end", convert([](auto &r) { r.range = {75, 90}; }), "past the clip's end"},
        {"range too short", convert([](auto &r) { r.range = {10, 11}; }), "at least 2 seconds"},
        {"avi cannot hold av1", convert([](auto &r) { r.outputType = ".avi"; r.codec = qm::VideoCodec::Av1; }),
         ".avi cannot hold AV1"},
        {"odd frame size", convert([](auto &r) { r.frameSize = "641x480"; }), "WxH"},
        {"replace without sound", convert([](auto &r) { r.sound = SoundChoice::Replace; }), "replacement sound"},
        {"replace with sound", convert([](auto &r) { r.sound = SoundChoice::Replace; r.replacementSound = "/v/song.mp3"; }), ""},
        {"cut whole clip", CutRequest{"/v/a.mov", "/v/", {}, false}, "needs a start"},
        {"cut window", CutRequest{"/v/a.mov", "/v/", {7, 19}, true}, ""},
        {"split into 1", SplitRequest{"/v/a.mov", "/v/", 1, false}, "2 to 12 parts"},
        {"split into 13", SplitRequest{"/v/a.mov", "/v/", 13, false}, "2 to 12 parts"},
        {"split into 12", SplitRequest{"/v/a.mov", "/v/", 12, false}, ""},
        {"join one clip", join({"/v/a.mov"}, ""), "at least two"},
        {"join onto existing", join({"/v/a.mov", "/v/b.mov"}, "/v/ab.mkv"), "exists already"},
        {"join new output", join({"/v/a.mov", "/v/b.mov"}, "/v/new.mkv"), ""},
        {"sound of a missing clip", sound("/v/x.mov"), "no such file"},
        {"sound with 8 channels", sound("/v/a.mov", 8), "1 to 6 channels"},
        {"add sound", AddSoundRequest{"/v/a.mov", "/v/song.mp3", "/v/"}, ""},
        {"add missing sound", AddSoundRequest{"/v/a.mov", "/v/none.mp3", "/v/"}, "no such file"},
        {"mp3 join of a clip", Mp3JoinRequest{{"/v/song.mp3", "/v/a.mov"}, "", "/v/"}, "only MP3 files"},
        {"mp3 join", Mp3JoinRequest{{"/v/song.mp3", "/v/tune.mp3"}, "", "/v/"}, ""},
        {"slideshow of a missing folder", slideshow("/nope"), "does not exist"},
        {"slideshow at 0 per second", slideshow("/pics", "0"), "above 0"},
        {"slideshow", slideshow("/pics"), ""},
        {"rip title 0", rip("/dev/sr0", 0), "1 to 99"},
        {"rip of a missing disc", rip("/v/none.iso", 1), "does not exist"},
        {"rip", rip("/dev/sr0", 2, RipRequest::Engine::Makemkv), ""},
    };
    const RequestContext c = machine();
    for (const Case &k : cases) {
        const auto why = check(k.request, c);
        if (k.refusal.isEmpty()) {
            EXPECT_FALSE(why.has_value()) << k.name << ": " << why.value_or(QString()).toStdString();
        } else {
            // ASSERT rather than EXPECT, since the next line dereferences the reason. A request
            // that wrongly passes therefore ends the whole table here, while a wrong reason lets
            // the later cases run.
            ASSERT_TRUE(why.has_value()) << k.name;
            EXPECT_TRUE(why->contains(k.refusal)) << k.name << ": " << why->toStdString();
        }
    }
}

TEST(RequestChecks, RenderHostsLiftTheLocalCoreLimit)
{
    // Five cores are over the local limit of 2, so the request is refused first; the same request
    // passes once it names a host, which shows the host alone lifts the limit.
    ConvertRequest r = convert([](auto &r) { r.cores = 5; });
    EXPECT_TRUE(check(r, machine()).has_value());
    r.renderHosts << qm::hosts::RenderHost{"me", "desk", 22, 3};
    EXPECT_FALSE(check(r, machine()).has_value());
}

TEST(RequestWords, QualityAndSizeNameTheConvertersChoice)
{
    // The quality word is padded to nine columns so that the brackets line up: "Fair" gets five
    // blanks, "Lossless" one.
    EXPECT_EQ(sizeFavorText(Quality::Medium, FileSize::Average), "Medium   (Average Filesize - Fast)");
    EXPECT_EQ(sizeFavorText(Quality::Fair, FileSize::Big), "Fair     (Big Filesize - Fastest)");
    EXPECT_EQ(sizeFavorText(Quality::High, FileSize::Small), "High     (Small Filesize - Slow)");
    EXPECT_EQ(sizeFavorText(Quality::Lossless, FileSize::Small), "Lossless (Small Filesize - Fast)");
    // Reading a text back gives both halves of the choice, quality and size; a line of dashes is
    // no choice and gives nothing.
    const auto back = qualityOf("High     (Big Filesize - Slow)");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->first, Quality::High);
    EXPECT_EQ(back->second, FileSize::Big);
    EXPECT_FALSE(qualityOf("------").has_value());
    EXPECT_EQ(operationName(Request{RipRequest{}}), "rip");
    EXPECT_EQ(subjectOf(Request{join({"/v/a.mov", "/v/b.mov"}, "")}), "/v/a.mov");
}

} // namespace
