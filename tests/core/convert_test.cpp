// The general and device conversion builders: exact option texts for the described cases, the
// tables walked item by item, and the texts that survive from one build to the next.

#include "core/convertbuilder.h"
#include "core/devicebuilder.h"
#include "core/probereport.h"

#include <gtest/gtest.h>

using namespace qm;

namespace
{

// A 640x480 clip with 44100 Hz and 128 kb/s audio.
ClipFacts clip640()
{
    // The aspect fields are worked out once from 640x480. A case that later overwrites frameSize
    // alone keeps the 4:3 ratio and option, so such a case must not expect an aspect text for its
    // new size. Track and channel counts stay at the struct's defaults.
    ClipFacts c;
    c.frameSize = QStringLiteral("640x480");
    const Aspect a = aspectOfFrameSize(c.frameSize);
    c.aspectRatio = a.ratio;
    c.aspectOption = a.option;
    c.audioBitrate = 128;
    c.audioBitrateOption = QStringLiteral(" -ab 128k ");
    c.audioFrequency = 44100;
    c.audioFrequencyOption = QStringLiteral(" -ar 44100 ");
    return c;
}

// startupDone has to be set here because both builders return an unbuilt result without it. The
// upper-case ending of the selected clip lets tests see that the source extension keeps its case
// (".MP4"), while the output extension comes from the chosen type.
ConvertControls ready(const QString &type = QStringLiteral(".avi"))
{
    ConvertControls c;
    c.startupDone = true;
    c.convertType = type;
    c.selectedClip = QStringLiteral("holiday.MP4");
    return c;
}

} // namespace

TEST(ConvertBuilder, DefaultsGiveTheDescribedConcatenation)
{
    ConversionBuilderState state;
    const ConversionBuild b = buildConversionOptions(ready(), clip640(), state);
    ASSERT_TRUE(b.built);
    // The sum is written slot by slot, since an unused slot still leaves one blank and the
    // comparison is exact. The order is audio codec, frequency, bitrate, volume, a further blank,
    // frame size, video codec, quality, aspect, sharpness. The case table below fills the volume,
    // aspect and sharpness slots and relies on the same order.
    EXPECT_EQ(b.options, QStringLiteral(" -acodec libmp3lame -ac 2 ") + " -ar 44100 " + " -ab 128k " + " " +
                             " " + " -s 640x480 " + " -vcodec libx264 -vpre superfast " + " -crf 24 " + " " +
                             " ");
    EXPECT_EQ(state.outputExtension, QStringLiteral(".avi"));
    EXPECT_EQ(state.sourceExtension, QStringLiteral(".MP4"));
    // The frame size text carries a trailing blank of its own, so expectations for it must include
    // that blank.
    EXPECT_EQ(state.outputFrameSizeText, QStringLiteral("640x480 "));
    EXPECT_TRUE(b.error.isEmpty());
}

TEST(ConvertBuilder, Cases)
{
    // Each case starts from ready() and clip640(), and set changes only what the case is about.
    // The blanks inside holds count: two in a row mark the seam of two option texts, and three or
    // more mean that empty slots lie between them.
    struct Case {
        const char *name;
        std::function<void(ConvertControls &, ClipFacts &)> set;
        std::vector<QString> holds;
        std::vector<QString> lacks;
        QString frameSizeText; // empty: not checked
    };
    const Case cases[] = {
        {"odd clip size made even",
         [](ConvertControls &, ClipFacts &c) { c.frameSize = "721x405"; },
         {" -s 720x404 "},
         {},
         "720x404 "},
        {"webm with Fair Big",
         [](ConvertControls &o, ClipFacts &) {
             // For .webm the video and audio codecs come as one text after the frame size, and the
             // size favor adds its -qscale value instead of -crf. The run of five blanks after
             // "Fair" is part of the key.
             o.convertType = ".webm";
             o.sizeFavor = "Fair     (Big Filesize - Fastest)";
         },
         {" -s 640x480  -vcodec libvpx -acodec libvorbis -ab 128k -ac 2 -ar 44100  -qscale 4 "},
         {"libx264", "libmp3lame"},
         ""},
        {"No Sound",
         [](ConvertControls &o, ClipFacts &) { o.soundIndex = 2; },
         {" -an  -s 640x480 "},
         {"-acodec"},
         ""},
        {"Add Sound (Replace) drops the clip's sound",
         [](ConvertControls &o, ClipFacts &) { o.soundIndex = 1; },
         {" -an "},
         {"-acodec"},
         ""},
        {"clip without audio",
         [](ConvertControls &, ClipFacts &c) { c.noAudio = true; },
         {" -an "},
         {"-acodec"},
         ""},
        {"mpg preset size has no aspect",
         [](ConvertControls &o, ClipFacts &) {
             // Together with the .mp4 and .flv cases that follow, this pins that a preset size
             // brings an aspect option for some output types only. The three blanks after "-crf
             // 24" are its own trailing one plus the empty aspect and sharpness slots.
             o.convertType = ".mpg";
             o.framePreset = "1280x720";
         },
         {" -s 1280x720  -vcodec libx264 -vpre superfast  -crf 24   "},
         {"-aspect"},
         "1280x720 "},
        {"mp4 preset size has the clip's aspect",
         [](ConvertControls &o, ClipFacts &) {
             // The aspect is the clip's, 640/480 = 1.333, and not that of the preset, which would
             // be 1280/720 = 1.778.
             o.convertType = ".mp4";
             o.framePreset = "1280x720";
         },
         {" -crf 24  -aspect 1.333 "},
         {},
         "1280x720 "},
        {"flv preset size has no aspect",
         [](ConvertControls &o, ClipFacts &) {
             o.convertType = ".flv";
             o.framePreset = "320x240";
         },
         {" -acodec aac -ac 2 -ar 44100  -ab 128k   "},
         {"-aspect"},
         "320x240 "},
        {"separator line",
         [](ConvertControls &o, ClipFacts &) { o.sizeFavor = "============================"; },
         {" -vcodec libx264 -vpre superfast  -crf 22 "},
         {},
         ""},
        {"typed odd size",
         [](ConvertControls &o, ClipFacts &) { o.framePreset = "1001x561"; },
         {" -s 1000x560 "},
         {},
         "1000x560 "},
        {"typed size without x keeps the clip's size",
         [](ConvertControls &o, ClipFacts &) { o.framePreset = "1000"; },
         {" -ac 2  -ar 44100  -ab 128k     -vcodec"},
         {"-s"},
         " "},
        {"+50% sharpness",
         [](ConvertControls &o, ClipFacts &) { o.sharpnessIndex = 7; },
         {" -vf unsharp=7:7:2.5 "},
         {},
         ""},
        {"-20% sharpness",
         [](ConvertControls &o, ClipFacts &) { o.sharpnessIndex = 0; },
         {" -crf 24   -vf unsharp=7:7:-0.8 "},
         {},
         ""},
        {"300% gain",
         [](ConvertControls &o, ClipFacts &) { o.volumeIndex = 3; },
         {" -ab 128k  -vol 1024  "},
         {},
         ""},
        {"clip without a frame size",
         [](ConvertControls &, ClipFacts &c) { c.frameSize.clear(); },
         {" -ab 128k     -vcodec"},
         {"-s "},
         "  "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConvertControls controls = ready();
        ClipFacts clip = clip640();
        c.set(controls, clip);
        // A fresh state per case is needed because option texts outlive a build; with a shared
        // one, a case could pass on a text left by the case before it.
        ConversionBuilderState state;
        const ConversionBuild b = buildConversionOptions(controls, clip, state);
        // A failed ASSERT returns from the whole test function, so the cases after a failing one
        // do not run. The EXPECT checks below let the loop go on.
        ASSERT_TRUE(b.built) << b.error.toStdString();
        for (const QString &h : c.holds) {
            EXPECT_TRUE(b.options.contains(h))
                << '"' << b.options.toStdString() << "\" lacks \"" << h.toStdString() << '"';
        }
        for (const QString &l : c.lacks) {
            EXPECT_FALSE(b.options.contains(l))
                << '"' << b.options.toStdString() << "\" holds \"" << l.toStdString() << '"';
        }
        if (!c.frameSizeText.isEmpty()) {
            EXPECT_EQ(state.outputFrameSizeText, c.frameSizeText);
        }
    }
}

TEST(ConvertBuilder, SizeFavorKeysAndAudioCodecsByOutputType)
{
    const QStringList favors = sizeFavorItems();
    const QStringList presets = {"lossless_fast", "veryfast", "superfast", "ultrafast"};
    const QStringList crf = {" -crf 26 ", " -crf 24 ", " -crf 22 "};
    const QStringList qscale = {" -qscale 8 ", " -qscale 6 ", " -qscale 4 "};
    for (int group = 0; group < 4; ++group) {
        for (int i = 0; i < 3; ++i) {
            // The items are read as blocks of four, of which the fourth is skipped: group 2, i 1
            // reads index 9. The group decides the x264 preset and the place within it the
            // quality, so reordering sizeFavorItems() breaks this test.
            const QString favor = favors.at(group * 4 + i);
            SCOPED_TRACE(favor.toStdString());
            ConvertControls o = ready();
            o.sizeFavor = favor;
            ConversionBuilderState s;
            ASSERT_TRUE(buildConversionOptions(o, clip640(), s).built);
            // The checks read the state and not the joined options, because a build stores both
            // the -crf and the -qscale text, while an .avi command uses only the former.
            EXPECT_EQ(s.videoCodecOption, " -vcodec libx264 -vpre " + presets.at(group) + " ");
            EXPECT_EQ(s.qualityOption, crf.at(i));
            EXPECT_EQ(s.scaleQualityOption, qscale.at(i));
        }
    }
    // A key without its run of blanks is not one.
    ConvertControls o = ready();
    o.sizeFavor = QStringLiteral("High (Big Filesize - Slow)");
    ConversionBuilderState s;
    // No size favor yields 99, so finding this text again after the build proves that an unmatched
    // key leaves the stored quality untouched instead of resetting it to a default.
    s.qualityOption = QStringLiteral(" -crf 99 ");
    buildConversionOptions(o, clip640(), s);
    EXPECT_EQ(s.qualityOption, QStringLiteral(" -crf 99 "));

    // .webm is absent because no audio pattern matches it. In the .flv row a single blank stands
    // before -ar: there the frequency belongs to the codec text, while the other rows join it as a
    // separate piece.
    const std::pair<const char *, const char *> codecs[] = {
        {".avi", " -acodec libmp3lame -ac 2  -ar 44100  -ab 128k   "},
        {".asf", " -acodec wmav2 -ac 2  -ar 44100  -ab 128k   "},
        {".flv", " -acodec aac -ac 2 -ar 44100  -ab 128k   "},
        {".mkv", " -acodec ac3 -ac 2  -ar 44100  -ab 128k   "},
        {".mpg", " -acodec libmp3lame -ac 2  -ar 44100  -ab 128k   "},
        {".mpeg", " -acodec libmp3lame -ac 2  -ar 44100  -ab 128k   "},
        {".wmv", " -acodec wmav2 -ac 2  -ar 44100  -ab 128k   "},
        {".mov", " -acodec aac -ac 2  -ar 44100  -ab 128k   "},
        {".mp4", " -acodec aac -ac 2  -ar 44100  -ab 128k   "},
        {".m4v", " -acodec aac -ac 2  -ar 44100  -ab 128k   "},
        {".3gp", " -acodec aac -ac 2  -ar 44100  -ab 128k   "},
    };
    for (const auto &[type, audio] : codecs) {
        SCOPED_TRACE(type);
        // With a new state for each type, a type that matched no pattern would show up as a wrong
        // audio text, not inherit the previous row's.
        ConversionBuilderState st;
        ASSERT_TRUE(buildConversionOptions(ready(QString::fromLatin1(type)), clip640(), st).built);
        EXPECT_EQ(st.audioOption, QString::fromLatin1(audio));
        EXPECT_EQ(st.outputExtension, QString::fromLatin1(type));
    }
}

TEST(ConvertBuilder, TextsSurviveFromOneBuildToTheNext)
{
    ConversionBuilderState state;
    ConvertControls o = ready(QStringLiteral(".mkv"));
    o.sharpnessIndex = 4;
    ASSERT_TRUE(buildConversionOptions(o, clip640(), state).built);
    // The copy must be taken before the next build, which writes to the same state.
    const QString mkvAudio = state.audioOption;

    // A sharpness note line leaves the previous option; an output type no audio pattern knows keeps
    // the previous audio option.
    o.sharpnessIndex = 9;
    o.convertType = QStringLiteral(".webm");
    const ConversionBuild b = buildConversionOptions(o, clip640(), state);
    // Sharpness is the last slot, so the end of the options shows it directly. The value 1.0 comes
    // from index 4 of the first build, as index 9 sets nothing.
    EXPECT_TRUE(b.options.endsWith(QStringLiteral(" -vf unsharp=7:7:1.0 ")));
    // The previous audio text is kept but not left exactly alone: the build still appends a blank
    // to it, so repeated builds with such a type make it longer.
    EXPECT_EQ(state.audioOption, mkvAudio + " ");

    // An output type shorter than two characters is ".avi".
    o.convertType = QString();
    // The result is dropped because the check is on the state. That state last served a .webm
    // build, so ".avi" cannot be a leftover from it.
    buildConversionOptions(o, clip640(), state);
    EXPECT_EQ(state.outputExtension, QStringLiteral(".avi"));
}

TEST(ConvertBuilder, NothingBeforeStartUpAndABadTypedSizeBuildsNothing)
{
    ConversionBuilderState state;
    ConvertControls o = ready(QStringLiteral(".mp4"));
    // A build before start-up is refused silently: no options and no error either, unlike the bad
    // sizes below. The extension stays ".avi" although ".mp4" is chosen, so the type is not taken
    // over.
    o.startupDone = false;
    const ConversionBuild before = buildConversionOptions(o, clip640(), state);
    EXPECT_FALSE(before.built);
    EXPECT_TRUE(before.options.isEmpty());
    EXPECT_TRUE(before.error.isEmpty());
    EXPECT_EQ(state.outputExtension, QStringLiteral(".avi"));
    EXPECT_FALSE(buildDeviceOptions(o, clip640(), state).built);

    o.startupDone = true;
    // Each text holds a lower-case x and is therefore read as a size: letters for a number, a
    // fraction, two empty halves, and a number too large even for 64 bits. Without an x the text
    // would count as no size and the build would succeed.
    for (const char *typed : {"1000xab", "10.5x20", "x", "99999999999999999999x2"}) {
        SCOPED_TRACE(typed);
        o.framePreset = QString::fromLatin1(typed);
        const ConversionBuild b = buildConversionOptions(o, clip640(), state);
        EXPECT_FALSE(b.built);
        EXPECT_TRUE(b.options.isEmpty());
        EXPECT_TRUE(b.error.contains(QString::fromLatin1(typed)));
        EXPECT_TRUE(b.error.contains(QStringLiteral("whole numbers")));
    }
}

TEST(ConvertBuilder, EvenFrameSize)
{
    // Each side is rounded down to an even number: 721 becomes 720 and 405 becomes 404. There is
    // no lower limit, so 1 becomes 0. Only a lower-case x separates the sides; a text without one
    // gives a single blank and still counts as ok.
    const std::pair<const char *, const char *> cases[] = {
        {"721x405", "720x404"}, {"640x480", "640x480"}, {"1x1", "0x0"}, {"Same as original", " "}, {"", " "},
        {"1280X720", " "},
    };
    for (const auto &[in, out] : cases) {
        // The flag starts false here and true in the check after the loop, so in both places the
        // function itself has to write it.
        bool ok = false;
        EXPECT_EQ(evenFrameSize(QString::fromLatin1(in), &ok), QString::fromLatin1(out)) << in;
        EXPECT_TRUE(ok);
    }
    bool ok = true;
    evenFrameSize(QStringLiteral("12x3x4"), &ok);
    EXPECT_FALSE(ok);
}

TEST(DeviceBuilder, IphoneDefaultsAndEveryPreset)
{
    ConversionBuilderState state;
    // buildOptionsForType takes general and device types alike and picks the builder by the type's
    // text. Device options put codec, bitrate, channels and frequency in one audio text, followed
    // by the volume slot, size, video codec and quality.
    ConversionBuild b = buildOptionsForType(ready(QStringLiteral("(Device) iPhone")), clip640(), state);
    ASSERT_TRUE(b.built);
    EXPECT_EQ(b.options, QStringLiteral(" -acodec aac -ab 128k -ac 2 -ar 44100 ") + " " + " -s 480x360 " +
                             " -vcodec libx264 -vpre superfast " + " -crf 24 " + " ");
    EXPECT_EQ(state.outputExtension, QStringLiteral("_iPhone.m4v"));
    EXPECT_EQ(state.sourceExtension, QStringLiteral(".MP4"));

    struct Case {
        const char *ending;
        const char *size;
        const char *codec;
    };
    // The 4:3 clip fitted into each box, the box turned to the clip's orientation.
    const Case expected[] = {
        {"_DroidSmall.mp4", "320x240", "libmp3lame"},
        {"_DroidMid.mp4", "426x320", "libmp3lame"},
        {"_DroidLarge.mp4", "640x480", "libmp3lame"},
        {"_BlackberrySmall.mp4", "260x194", "libmp3lame"},
        {"_BlackberryMid.mp4", "320x240", "libmp3lame"},
        {"_iPad_LoRes.m4v", "480x360", "aac"},
        {"_iPad_HiRes.m4v", "960x720", "aac"},
        {"_iPodLoRes.m4v", "320x240", "aac"},
        {"_iPodHiRes.m4v", "640x480", "aac"},
        {"_iPhone.m4v", "480x360", "aac"},
    };
    // Device types start after the first twelve items and are matched to the table by position, so
    // both must keep the same order. The size check also guards the indexing below and fails if an
    // item is added or removed.
    const QStringList types = convertTypeItems().mid(12);
    ASSERT_EQ(types.size(), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(types.at(i).toStdString());
        ConversionBuilderState s;
        b = buildOptionsForType(ready(types.at(i)), clip640(), s);
        ASSERT_TRUE(b.built);
        EXPECT_EQ(s.outputExtension, QString::fromLatin1(expected[i].ending));
        // The sizes follow from the 4:3 clip with sides rounded down to even: a height of 320
        // gives a width of 426.67, so 426, and a width of 260 gives a height of 195, so 194.
        EXPECT_EQ(s.outputFrameSizeText, QString::fromLatin1(expected[i].size) + " ");
        EXPECT_TRUE(b.options.startsWith(" -acodec " + QString::fromLatin1(expected[i].codec) +
                                         " -ab 128k -ac 2 -ar 44100 "));
        EXPECT_FALSE(b.options.contains(QStringLiteral("-aspect")));
    }
}

TEST(DeviceBuilder, SoundSeparatorAndVolume)
{
    ConversionBuilderState s;
    ConvertControls o = ready(QStringLiteral("(Device) Android - Mid Screen"));
    o.sizeFavor = QStringLiteral("============================");
    // ffmpeg's -vol takes 256 as unchanged, so index 1 doubles the level with 512, and index 3 in
    // the general cases gives 1024, four times the level or a gain of 300%.
    o.volumeIndex = 1;
    ConversionBuild b = buildDeviceOptions(o, clip640(), s);
    // The separator line gives -crf 22 as in the general builder, but with the veryfast preset
    // where that one uses superfast.
    EXPECT_EQ(b.options, QStringLiteral(" -acodec libmp3lame -ab 128k -ac 2 -ar 44100  -vol 512  -s 426x320  "
                                        "-vcodec libx264 -vpre veryfast  -crf 22  "));

    o.soundIndex = 2;
    // The volume is still set, yet " -an " is followed directly by the size: without sound, the
    // -vol option is left out as well.
    EXPECT_TRUE(buildDeviceOptions(o, clip640(), s).options.startsWith(QStringLiteral(" -an  -s 426x320 ")));
    o.soundIndex = 0;
    ClipFacts silent = clip640();
    silent.noAudio = true;
    EXPECT_TRUE(buildDeviceOptions(o, silent, s).options.startsWith(QStringLiteral(" -an ")));
    // Rebuilding does not pile the volume option up.
    buildDeviceOptions(o, clip640(), s);
    b = buildDeviceOptions(o, clip640(), s);
    // The expected text runs on to " -s " so that a second -vol from the reused state would break
    // the match.
    EXPECT_TRUE(
        b.options.startsWith(QStringLiteral(" -acodec libmp3lame -ab 128k -ac 2 -ar 44100  -vol 512  -s ")));
}

TEST(DeviceBuilder, TheClipsShownShapeFitsIntoTheBox)
{
    struct Case {
        const char *box, *clip, *fitted;
    };
    // The scale is set by whichever side meets the box first, and small clips are enlarged too.
    // 1920x1080 in 480x360 is bound by the width: 480 * 1080 / 1920 = 270. For 1280x720 the box
    // 240x320 is first turned to 320x240, which gives 320x180.
    for (const Case &c :
         {Case{"1280x720", "720x1280", "720x1280"}, // a portrait phone clip on a tablet
          Case{"1280x720", "180x320", "720x1280"}, Case{"480x360", "1920x1080", "480x270"},
          Case{"240x320", "1280x720", "320x180"}, Case{"640x480", "640x480", "640x480"},
          Case{"320x240", "500x500", "240x240"}, Case{"640x360", "", "640x360"}, // size unknown: the box
          Case{"640x360", "N/AxN/A", "640x360"}}) {
        SCOPED_TRACE(std::string(c.box) + " " + c.clip);
        EXPECT_EQ(fitIntoBox(QString::fromLatin1(c.box), QString::fromLatin1(c.clip)),
                  QString::fromLatin1(c.fitted));
    }
    // The row names the size the output gets.
    ClipFacts portrait = clip640();
    portrait.frameSize = QStringLiteral("720x1280");
    // frameSize already holds the shape as shown, so the builder must not turn it again because of
    // the rotation; doing so would give a landscape output.
    portrait.rotation = 90;
    ConversionBuilderState s;
    const ConversionBuild b =
        buildDeviceOptions(ready(QStringLiteral("(Device) iPad - HiResolution")), portrait, s);
    EXPECT_TRUE(b.options.contains(QStringLiteral(" -s 720x1280 ")));
    EXPECT_EQ(s.outputFrameSizeText, QStringLiteral("720x1280 "));
}

TEST(ConvertBuilder, SoundTracksAndSurroundByContainer)
{
    ClipFacts two = clip640();
    two.audioTracks = 2;
    two.audioChannels = two.widestAudioChannels = 2;
    ClipFacts surround = clip640();
    surround.audioTracks = 1;
    surround.audioChannels = surround.widestAudioChannels = 6;
    struct Case {
        const char *type;
        ClipFacts clip;
        const char *startsWith;
        bool stereo; // "-ac 2" in the options
    };
    // ffmpeg by itself picks one audio stream, so several tracks need -map, and then the video
    // must be mapped as well; its "?" tolerates a clip without video. .avi takes the first track
    // only. Six channels drop "-ac 2" for .mp4 and .mkv, while .avi, .flv and the device type mix
    // down to stereo.
    const Case cases[] = {
        {".mkv", two, " -map 0:v:0? -map 0:a  -acodec ac3 -ac 2 ", true},
        {".mov", two, " -map 0:v:0? -map 0:a  -acodec aac -ac 2 ", true},
        {".avi", two, " -map 0:v:0? -map 0:a:0  -acodec libmp3lame -ac 2 ", true},
        {".webm", two, " -map 0:v:0? -map 0:a  -s 640x480 ", true},
        {"(Device) iPhone", two, " -map 0:v:0? -map 0:a  -acodec aac -ab 128k -ac 2 ", true},
        {".mp4", surround, " -acodec aac  -ar 44100 ", false},
        {".mkv", surround, " -acodec ac3  -ar 44100 ", false},
        {".avi", surround, " -acodec libmp3lame -ac 2 ", true},
        {".flv", surround, " -acodec aac -ac 2 -ar 44100 ", true},
        {"(Device) iPad - LoResolution", surround, " -acodec aac -ab 128k -ac 2 ", true},
        {".mp4", clip640(), " -acodec aac -ac 2  -ar 44100 ", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " tracks " + std::to_string(c.clip.audioTracks));
        ConversionBuilderState s;
        const ConversionBuild b = buildOptionsForType(ready(QString::fromLatin1(c.type)), c.clip, s);
        ASSERT_TRUE(b.built);
        EXPECT_TRUE(b.options.startsWith(QString::fromLatin1(c.startsWith))) << b.options.toStdString();
        // Comparing with the flag checks both directions: stereo must be asked for where expected
        // and must be missing where the surround channels are kept.
        EXPECT_EQ(b.options.contains(QStringLiteral("-ac 2")), c.stereo) << b.options.toStdString();
    }
    // No sound chosen: no stream maps either.
    ConversionBuilderState s;
    ConvertControls noSound = ready(QStringLiteral(".mkv"));
    noSound.soundIndex = 2;
    // The same two-track clip gets a -map prefix with sound on, so options that begin with " -an "
    // show that the prefix is gone.
    EXPECT_TRUE(buildConversionOptions(noSound, two, s).options.startsWith(QStringLiteral(" -an ")));
}
