// The command line's arguments as the engine's requests: one request per FILE in the request's own
// words (absolute paths, a save folder ending with '/', qualities and profiles by name), one for a
// join, and a usage error for what no request can hold.
#include "cli/cliargs.h"
#include "cli/clirequests.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::cli;

namespace
{

// Takes one command line through parseArguments and requestsOf, as the front end's two steps. A
// parse error fails the test but does not stop it, so this helper suits only arguments that parse;
// errors found later come back in usageError for the caller to check.
CliRequests made(const QStringList &args, RequestSetup setup = {})
{
    const Parsed p = parseArguments(args);
    EXPECT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    // A fixed folder makes the expected absolute paths the same wherever the test runs. A setup
    // that brings its own folder keeps it.
    if (setup.currentFolder.isEmpty())
        setup.currentFolder = QStringLiteral("/home/me/videos");
    return requestsOf(p.request, setup);
}

} // namespace

// r is reused from case to case, and the references taken with std::get point into its list. Each
// must be read before the next assignment to r, which leaves it dangling.
TEST(CliRequests, EachFileBecomesARequestInItsOwnWords)
{
    // Relative paths are resolved against /home/me/videos, so "../out" becomes /home/me/out/.
    // Times become seconds: "5" is 5 and "0:20" is 20.
    CliRequests r = made({"convert", "a.mkv", "/abs/b dir/b.avi", "--to", "mkv", "--quality", "high", "--size",
                          "640x360", "--codec", "hevc", "--start", "5", "--end", "0:20", "--cores", "2", "--save",
                          "../out"});
    // An ASSERT, because at(1) below must not be reached with a shorter list.
    ASSERT_EQ(r.requests.size(), 2);
    req::ConvertRequest want;
    want.source = QStringLiteral("/home/me/videos/a.mkv");
    want.saveFolder = QStringLiteral("/home/me/out/");
    want.outputType = QStringLiteral(".mkv");
    want.quality = req::Quality::High;
    // --size sets the picture's frameSize and leaves fileSize alone, which is a separate field.
    want.fileSize = req::FileSize::Average;
    want.codec = VideoCodec::Hevc;
    want.frameSize = QStringLiteral("640x360");
    want.range = {5, 20};
    want.cores = 2;
    EXPECT_EQ(std::get<req::ConvertRequest>(r.requests.at(0)), want);
    // Only the source differs between the two requests: the options apply to both files, and an
    // absolute path is kept as it is, space included.
    want.source = QStringLiteral("/abs/b dir/b.avi");
    EXPECT_EQ(std::get<req::ConvertRequest>(r.requests.at(1)), want);

    // A profile by its name, the clip's own frame size, the current folder, the whole clip.
    r = made({"convert", "c.mov", "--profile", "iphone"});
    ASSERT_EQ(r.requests.size(), 1);
    const auto &profile = std::get<req::ConvertRequest>(r.requests.first());
    EXPECT_TRUE(profile.deviceProfile);
    // For a device profile outputType holds the profile's name in its own spelling ("iphone" gives
    // "iPhone"), not an ending such as ".mkv"; deviceProfile tells the two apart.
    EXPECT_EQ(profile.outputType, QStringLiteral("iPhone"));
    EXPECT_EQ(profile.quality, req::Quality::Medium);
    EXPECT_TRUE(profile.frameSize.isEmpty());
    EXPECT_TRUE(profile.range.wholeClip());
    EXPECT_EQ(profile.saveFolder, QStringLiteral("/home/me/videos/"));
    EXPECT_EQ(profile.codec, VideoCodec::TypeDefault);

    // --hosts: every core here and every host slot.
    RequestSetup withHosts;
    withHosts.coreCount = 4;
    withHosts.renderHosts = hosts::parseRenderHosts(QStringLiteral("me@desk:22 3")).hosts;
    withHosts.renderHostsKey = QStringLiteral("/home/me/.ssh/render");
    // Without this check a host line that failed to parse would leave two empty lists, and the
    // comparison of hosts below would pass with nothing tested.
    ASSERT_EQ(withHosts.renderHosts.size(), 1);
    r = made({"convert", "c.mov", "--to", "mp4", "--hosts"}, withHosts);
    const auto &spread = std::get<req::ConvertRequest>(r.requests.first());
    EXPECT_EQ(spread.renderHosts, withHosts.renderHosts);
    EXPECT_EQ(spread.renderHostsKey, withHosts.renderHostsKey);
    // The expected number comes from the same helper the hosts code offers, given the 4 cores of
    // the setup, as no --cores is passed.
    EXPECT_EQ(spread.cores, hosts::renderHostSegments(4, withHosts.renderHosts));

    // "1:05" is 60 + 5 = 65 seconds, and the missing --end stays nullopt rather than becoming a
    // number.
    r = made({"cut", "talk.mp4", "--start", "1:05", "--exact", "--save", "parts"});
    EXPECT_EQ(std::get<req::CutRequest>(r.requests.first()),
              (req::CutRequest{"/home/me/videos/talk.mp4", "/home/me/videos/parts/", {65, std::nullopt}, true}));
    r = made({"split", "talk.mp4", "--parts", "3", "--exact"});
    EXPECT_EQ(std::get<req::SplitRequest>(r.requests.first()),
              (req::SplitRequest{"/home/me/videos/talk.mp4", "/home/me/videos/", 3, true}));
    // The sound file is resolved against the current folder just as the clip is, and "/tmp/x"
    // gains its closing slash.
    r = made({"addsound", "talk.mp4", "--sound", "../music/song.mp3", "--save", "/tmp/x"});
    EXPECT_EQ(std::get<req::AddSoundRequest>(r.requests.first()),
              (req::AddSoundRequest{"/home/me/videos/talk.mp4", "/home/me/music/song.mp3", "/tmp/x/"}));
    r = made({"rip", "disc", "--title", "2", "--engine", "makemkv"});
    const auto &rip = std::get<req::RipRequest>(r.requests.first());
    EXPECT_EQ(rip.disc, QStringLiteral("/home/me/videos/disc"));
    EXPECT_EQ(rip.title, 2);
    EXPECT_EQ(rip.engine, req::RipRequest::Engine::Makemkv);
    // With no --engine the request falls back to Mencoder.
    EXPECT_EQ(std::get<req::RipRequest>(made({"rip", "/media/dvd/"}).requests.first()).engine,
              req::RipRequest::Engine::Mencoder);

    // The frame rate is carried as text with two decimals, so 0.5 has to arrive as "0.50". The
    // picture folder ends with '/', unlike the disc of a rip.
    r = made({"slideshow", "pics", "--fps", "0.5", "--music", "song.mp3", "--to", "mp4"});
    const auto &show = std::get<req::SlideshowRequest>(r.requests.first());
    EXPECT_EQ(show.pictureFolder, QStringLiteral("/home/me/videos/pics/"));
    EXPECT_EQ(show.outputType, QStringLiteral(".mp4"));
    EXPECT_EQ(show.frameRate, QStringLiteral("0.50"));
    EXPECT_EQ(show.musicFile, QStringLiteral("/home/me/videos/song.mp3"));
    EXPECT_TRUE(show.pictures.isEmpty()); // every picture of the folder, by name

    // One join of every clip, into the folder of --out.
    r = made({"join", "a.mp4", "b.mp4", "--out", "../both.mp4", "--force"});
    // Two clips give a single request here, where convert would give two.
    ASSERT_EQ(r.requests.size(), 1);
    EXPECT_EQ(std::get<req::JoinRequest>(r.requests.first()),
              (req::JoinRequest{{"/home/me/videos/a.mp4", "/home/me/videos/b.mp4"}, "/home/me/both.mp4", "/home/me/", true}));
    r = made({"mp3join", "a.mp3", "b.mp3", "--out", "ab.mp3"});
    EXPECT_EQ(std::get<req::Mp3JoinRequest>(r.requests.first()),
              (req::Mp3JoinRequest{{"/home/me/videos/a.mp3", "/home/me/videos/b.mp3"}, "/home/me/videos/ab.mp3",
                                   "/home/me/videos/"}));
}

TEST(CliRequests, SoundIsExtractedFromClipsAndConvertedFromSoundFiles)
{
    // With no soundOnly callback in the setup the file's name decides, in capitals too: song.WAV
    // counts as sound. Here the output type has no leading dot, unlike a convert request's.
    CliRequests r = made({"audio", "clip.mkv", "song.WAV", "--to", "mp3", "--rate", "22050", "--channels", "1"});
    ASSERT_EQ(r.requests.size(), 2);
    const auto &clip = std::get<req::SoundRequest>(r.requests.at(0));
    EXPECT_EQ(clip.kind, req::SoundRequest::Kind::Extract);
    EXPECT_EQ(clip.outputType, QStringLiteral("mp3"));
    EXPECT_EQ(clip.sampleRate, QStringLiteral("22050"));
    EXPECT_EQ(clip.channels, 1);
    EXPECT_TRUE(clip.bitrate.isEmpty()); // the source's
    EXPECT_EQ(std::get<req::SoundRequest>(r.requests.at(1)).kind, req::SoundRequest::Kind::Convert);

    // What the file holds decides when the front end can tell: a sound-only .mp4 is converted.
    RequestSetup probed;
    // The callback's answer outweighs the name both ways: voice.mp4 is converted, and song.wav,
    // for which it returns false, is extracted.
    probed.soundOnly = [](const QString &path) { return path.endsWith(QLatin1String("voice.mp4")); };
    r = made({"audio", "voice.mp4", "song.wav", "--to", "ogg"}, probed);
    EXPECT_EQ(std::get<req::SoundRequest>(r.requests.at(0)).kind, req::SoundRequest::Kind::Convert);
    EXPECT_EQ(std::get<req::SoundRequest>(r.requests.at(1)).kind, req::SoundRequest::Kind::Extract);
}

TEST(CliRequests, WhatNoRequestCanHoldIsAUsageError)
{
    struct Case {
        QStringList args;
        const char *error;
    };
    // Each row breaks one rule and keeps the others, so the message can come from that rule alone.
    // In the second, --out matches the first clip and only the clips differ; in the third, all
    // three endings agree and the type itself is refused.
    const Case cases[] = {
        {{"join", "a.mkv", "b.mkv", "--out", "j.avi"}, "--out must end with .mkv"},
        {{"join", "a.mkv", "b.mp4", "--out", "j.mkv"}, "a.mkv and b.mp4 differ"},
        {{"join", "a.txt", "b.txt", "--out", "j.txt"}, "a.txt is of none of them"},
        {{"mp3join", "a.mp3", "b.mp3", "--out", "j.wav"}, "--out must end with .mp3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRequests r = made(c.args);
        // A usage error comes with no requests at all, so a caller has nothing half valid to run.
        EXPECT_TRUE(r.requests.isEmpty());
        EXPECT_TRUE(r.usageError.contains(QString::fromUtf8(c.error))) << r.usageError.toStdString();
    }
    // The same type in other letters joins.
    EXPECT_TRUE(made({"join", "a.MKV", "b.mkv", "--out", "j.mkv"}).usageError.isEmpty());
}
