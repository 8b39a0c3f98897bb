// The audio rules: options from the four controls with their defaults by operation, the output
// names, the two commands, the format note, how an audio job is judged; the sound replacement's
// command forms and its verdict.
#include "core/addsoundrules.h"
#include "core/audiocommands.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qm;
using namespace qm::audio;

namespace
{

// Index and text of a control are passed side by side and nothing here checks that they agree, so
// a new case must give a matching pair. An index of -1 with an empty text stands for a control
// without a chosen item. The volume index is left at 0 unless a case is about volume, and 0 adds
// no -vol option.
AudioControls controls(const QString &type, int freqIndex, const QString &freq, int rateIndex,
                       const QString &rate, int volume = 0)
{
    AudioControls c;
    c.typeText = type;
    c.frequencyIndex = freqIndex;
    c.frequencyText = freq;
    c.bitrateIndex = rateIndex;
    c.bitrateText = rate;
    c.volumeIndex = volume;
    return c;
}

} // namespace

// Each case sends one set of controls and one source of defaults through audioOptions and compares
// the complete option text. The doubled blanks in the expected strings are part of the comparison,
// so a change in how the pieces are glued together shows up here even if ffmpeg would read both
// texts alike.
TEST(AudioOptions, ComposeFromControlsAndDefaults)
{
    // A clip's facts hold ready options such as " -ar 48000 ", an audio file's facts hold bare
    // figures such as "22050" and "64k". clipDefaults and audioFileDefaults bring both to the one
    // AudioDefaults type that audioOptions takes.
    ClipFacts clip;
    clip.audioFrequencyOption = QStringLiteral(" -ar 48000 ");
    clip.audioBitrateOption = QStringLiteral(" -ab 160k ");
    // Without sound there is no figure to take over, so the expected text has neither -ar nor -ab,
    // while the fixed -ac 2 stays.
    ClipFacts silent;
    silent.noAudio = true;
    AudioFacts song;
    song.audioFrequencyText = QStringLiteral("22050");
    song.audioBitrateText = QStringLiteral("64k");
    // Its 7k is raised to 32k for wma in the case below, while its 48000 passes unchanged.
    ClipFacts quietClip; // a camera clip's nearly silent AAC track
    quietClip.audioFrequencyOption = QStringLiteral(" -ar 48000 ");
    quietClip.audioBitrateOption = QStringLiteral(" -ab 7k ");
    const AudioFacts unknown; // the probe found no figures
    // The bitrate text is a unit without a number. It has to count as no figure, or the command
    // would get an -ab option with the value "k".
    AudioFacts flacMemo;      // FLAC: no bitrate on the stream line
    flacMemo.audioFrequencyText = QStringLiteral("48000");
    flacMemo.audioBitrateText = QStringLiteral("k");
    // For mp3 and ogg both figures come down, 96000 to 48000 and 3072k to 320k. For wav both stay
    // as they are.
    AudioFacts hiRes; // a 96 kHz studio WAV
    hiRes.audioFrequencyText = QStringLiteral("96000");
    hiRes.audioBitrateText = QStringLiteral("3072k");
    // 88200 goes to 44100 for wma, not to 48000, and 1411k goes to 320k.
    AudioFacts cdWav;
    cdWav.audioFrequencyText = QStringLiteral("88200");
    cdWav.audioBitrateText = QStringLiteral("1411k");

    struct Case {
        const char *name;
        AudioControls controls;
        AudioDefaults defaults;
        const char *expected;
    };
    // The default entry sits at a different place in each list: index 0 for the frequency, index 4
    // for the bitrate. Bitrate index 0 is a real choice, 32k, as the case with the empty type
    // shows. For ffmpeg's -vol 256 is the unchanged volume, so a gain of 200 % is written as 256 +
    // 2 * 256 = 768.
    const Case cases[] = {
        {"extract, defaults of the clip", controls("mp3", 0, "Use Default", 4, "Use default"),
         clipDefaults(clip), " -vn  -acodec libmp3lame  -ar 48000 -ac 2  -ab 160k  "},
        {"extract of a clip without sound: blanks", controls("mp3", 0, "Use Default", 4, "Use default"),
         clipDefaults(silent), " -vn  -acodec libmp3lame  -ac 2   "},
        {"convert to ogg 48000 128k, 200% gain", controls("ogg", 4, "48000", 3, "128k", 2),
         audioFileDefaults(song), " -vn  -acodec vorbis  -ar 48000 -ac 2  -ab 128k  -vol 768 "},
        {"convert, defaults of the audio file", controls("wav", 0, "Use Default", 4, "Use default"),
         audioFileDefaults(song), " -vn  -acodec pcm_s16le  -ar 22050 -ac 2  -ab 64k  "},
        {"convert, no figures found: no option without a value", controls("aac", -1, "", -1, ""),
         audioFileDefaults(unknown), " -vn  -acodec aac  -ac 2   "},
        {"a FLAC without a bitrate figure", controls("mp3", 0, "Use Default", 4, "Use default"),
         audioFileDefaults(flacMemo), " -vn  -acodec libmp3lame  -ar 48000 -ac 2   "},
        // Defaults the encoders refuse become the nearest they take; wav and aac take 96 kHz.
        {"96 kHz into mp3", controls("mp3", 0, "Use Default", 4, "Use default"), audioFileDefaults(hiRes),
         " -vn  -acodec libmp3lame  -ar 48000 -ac 2  -ab 320k  "},
        {"88.2 kHz into wma", controls("wma", 0, "Use Default", 4, "Use default"),
         audioFileDefaults(cdWav), " -vn  -acodec wmav2  -ar 44100 -ac 2  -ab 320k  "},
        {"96 kHz into ogg", controls("ogg", 0, "Use Default", 4, "Use default"), audioFileDefaults(hiRes),
         " -vn  -acodec vorbis  -ar 48000 -ac 2  -ab 320k  "},
        {"96 kHz into wav", controls("wav", 0, "Use Default", 4, "Use default"), audioFileDefaults(hiRes),
         " -vn  -acodec pcm_s16le  -ar 96000 -ac 2  -ab 3072k  "},
        {"a nearly silent track's bitrate", controls("wma", 0, "Use Default", 4, "Use default"),
         clipDefaults(quietClip), " -vn  -acodec wmav2  -ar 48000 -ac 2  -ab 32k  "},
        {"empty type is mp3", controls("", 2, "32000", 0, "32k"), clipDefaults(clip),
         " -vn  -acodec libmp3lame  -ar 32000 -ac 2  -ab 32k  "},
        {"wma and ac3", controls("wma", 1, "22050", 5, "160k"), clipDefaults(clip),
         " -vn  -acodec wmav2  -ar 22050 -ac 2  -ab 160k  "},
        {"typed in capitals", controls(" AC3 ", 3, "44100", 8, "256k"), clipDefaults(clip),
         " -vn  -acodec ac3  -ar 44100 -ac 2  -ab 256k  "},
    };
    for (const Case &c : cases) {
        // The last argument is the volume option held so far. It is blank here, so a -vol in a
        // result can only come from the case's own volume index.
        const AudioOptionsResult r = audioOptions(c.controls, c.defaults, QStringLiteral(" "));
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.options.text(), QString::fromLatin1(c.expected)) << c.name;
    }
}

// A type has to match as a whole. "m" is only a part of known names, and "mp3/../x" starts with a
// known one but goes on as a path. The type becomes the ending of the output name, so a loose
// match would let such text into a file path.
TEST(AudioOptions, UnknownTypeIsRefusedAndVolumeKeptWithoutItem)
{
    for (const char *typed : {"flac", "m", "mp3/../x", "mp4"}) {
        const AudioOptionsResult r =
            audioOptions(controls(QString::fromLatin1(typed), 0, "", 4, ""), {}, QStringLiteral(" "));
        EXPECT_FALSE(r.ok) << typed;
        // The message has to repeat what was typed, so that the user can see which entry was
        // refused.
        EXPECT_TRUE(r.error.contains(QString::fromLatin1(typed))) << r.error.toStdString();
    }
    // Volume index -1 means that no item is chosen. The option handed in as the third argument
    // then survives, instead of being reset to no gain.
    const AudioOptionsResult kept =
        audioOptions(controls("mp3", 0, "", 4, "", -1), {}, QStringLiteral(" -vol 512 "));
    EXPECT_EQ(kept.options.volumeOption, QStringLiteral(" -vol 512 "));
    EXPECT_EQ(normalType(QStringLiteral("OGG")), QStringLiteral("ogg"));
}

// Names first, then commands. audioOutputBase cuts the source's ending and adds a suffix that
// depends on the operation, "-Audio" for an extraction and "-Convert" for a conversion.
TEST(AudioOptions, OutputsAndCommands)
{
    EXPECT_EQ(audioOutputBase(AudioOp::Extract, "/s/", "clip.avi", "mp3"),
              QStringLiteral("/s/clip-Audio.mp3"));
    // Only the text after the last dot is the ending, so "song.v1.wav" keeps its ".v1". A name
    // without a dot is used whole, as the next check shows.
    EXPECT_EQ(audioOutputBase(AudioOp::Convert, "/a/", "song.v1.wav", "ogg"),
              QStringLiteral("/a/song.v1-Convert.ogg"));
    EXPECT_EQ(audioOutputBase(AudioOp::Extract, "/s/", "noext", "wav"), QStringLiteral("/s/noext-Audio.wav"));

    // The folder ends with a slash and the tool's name is put straight after it, giving
    // "/t/ffmpeg24503" as the program to start. The display text shows the name without the
    // folder.
    const ToolPaths tools{QStringLiteral("/t/")};
    const QString opts = QStringLiteral(" -vn  -acodec libmp3lame  -ac 2  ");
    // The name holds a quote, a dollar sign, blanks and backticks, characters on which a shell
    // would split or expand it.
    const QString clip = QStringLiteral("/v/it's $x `y`.avi");
    // The second argument says whether only a part is wanted. With false the range is ignored
    // although it is passed, so the expected text has no -ss and no -t.
    const Command whole = extractCommand(tools, false, " -ss 00:00:01 -t 2 ", clip, opts, "/s/o.mp3");
    EXPECT_EQ(whole.displayText(),
              QStringLiteral(
                  "ffmpeg24503 -cb -i \"/v/it's $x `y`.avi\" -vn -acodec libmp3lame -ac 2 \"/s/o.mp3\""));
    EXPECT_EQ(whole.arguments().at(2), clip); // one argument, never split or read by a shell
    // With true the range stands before -i, where ffmpeg applies it to the input, and -async 1 is
    // added between the range and the input.
    const Command part = extractCommand(tools, true, " -ss 00:00:01 -t 2 ", clip, opts, "/s/o.mp3");
    EXPECT_TRUE(
        part.displayText().startsWith(QStringLiteral("ffmpeg24503 -cb -ss 00:00:01 -t 2 -async 1 -i ")));
    const Command conv = convertCommand(tools, "/a/song.wav", opts, "/a/song-Convert.mp3");
    EXPECT_EQ(conv.program(), QStringLiteral("/t/ffmpeg24503"));
    EXPECT_EQ(conv.arguments().last(), QStringLiteral("/a/song-Convert.mp3"));
}

// The note is built from the option texts, not from the controls: the figure is taken out of " -ar
// 44100 " and " -ab 32k " and the units are written anew.
TEST(AudioOptions, FormatNote)
{
    const QString warn = kDistortionWarning;
    struct Case {
        const char *freq, *rate, *expected;
    };
    // "64K" and "32k" both end in "kb/s", so the case of the unit does not matter. A missing
    // frequency still gives a note, with nothing before "Hz". A missing bitrate does not, as the
    // check after the loop shows.
    const Case cases[] = {
        {" -ar 44100 ", " -ab 32k ", "Format: mp3 - Sampling Frequency: 44100Hz - Bitrate: 32kb/s"},
        {" -ar 44100 ", " -ab 64K ", "Format: mp3 - Sampling Frequency: 44100Hz - Bitrate: 64kb/s"},
        {" -ar 48000 ", " -ab 96k ", "Format: mp3 - Sampling Frequency: 48000Hz - Bitrate: 96kb/s"},
        {" ", " -ab 128k ", "Format: mp3 - Sampling Frequency: Hz - Bitrate: 128kb/s"},
    };
    for (const Case &c : cases) {
        const QString note = formatNote("mp3", c.freq, c.rate, "before");
        // The warning is expected for the 32k and 64k cases only. 96k and 128k contain neither
        // number, so their notes must end at "kb/s".
        const bool low = QString::fromLatin1(c.rate).contains(QLatin1String("32")) ||
                         QString::fromLatin1(c.rate).contains(QLatin1String("64"));
        EXPECT_EQ(note, QString::fromLatin1(c.expected) + (low ? warn : QString())) << c.rate;
    }
    // No figure: the note keeps its earlier text.
    EXPECT_EQ(formatNote("mp3", " -ar 44100 ", " ", "before"), QStringLiteral("before"));
}

// Three things can fail a job, each on its own: a cancel, an output that is missing or next to
// empty, and an error line in the tool's text.
TEST(AudioJob, JudgedFromOutputAndToolText)
{
    struct Case {
        const char *name;
        bool canceled;
        qint64 size;
        QStringList text;
        bool failed;
    };
    // Progress lines and stream descriptions as they come in a good run. They must not be taken
    // for errors, or the "written" case would fail.
    const QStringList normal = {"Input #0, wav, from 'song.wav':", "  Stream #0:0: Audio: pcm_s16le",
                                "4307 time=0", "13732 time=3"};
    // The canceled case and the one with the printed error both have 5000 bytes on disk, so a file
    // of some size does not outweigh either. A size of 1 counts as nothing written, the same as 0.
    const Case cases[] = {
        {"written", false, 13732, normal, false},
        {"missing", false, 0, normal, true},
        {"one byte", false, 1, normal, true},
        {"canceled", true, 5000, normal, true},
        {"error printed", false, 5000,
         normal + QStringList{"Error while encoding: ffmpeg ended with exit code 1"}, true},
        {"unwritable", false, 0, {"/ro/x.mp3: Permission denied"}, true},
        {"no stream", false, 0, {"Output file #0 does not contain any stream"}, true},
    };
    for (const Case &c : cases) {
        const AudioJobVerdict v = judgeAudioJob(c.canceled, c.size, c.text);
        EXPECT_EQ(v.failed, c.failed) << c.name;
        // A reason goes with a failure and with nothing else: a failed job without one would leave
        // the user uninformed, and a good job with one would contradict itself.
        EXPECT_EQ(v.reason.isEmpty(), !c.failed) << c.name;
    }
}

// The video's ending picks the tool and its options; the paths stay the same in each case, so any
// difference between the expected texts comes from the ending.
TEST(AddSound, CommandForms)
{
    using namespace qm::addsound;
    const ToolPaths tools{QStringLiteral("/t/")};
    const QString out = QStringLiteral("/s/clip-Convert.avi"), sound = QStringLiteral("/j/addaudio.mp3");
    struct Case {
        const char *ext;
        const char *expected;
    };
    // In mkvmerge -A drops the sound of the file named after it, so the picture comes from the
    // video and the sound from the mp3. With MEncoder the picture is copied as well. The .flv form
    // adds a sample rate of 44100, and the .mov form names no sound encoder.
    const Case cases[] = {
        {".avi", "mkvmerge -A \"/s/v\" \"/j/addaudio.mp3\" -o \"/p/t\""},
        {".mp4", "mkvmerge -A \"/s/v\" \"/j/addaudio.mp3\" -o \"/p/t\""},
        {".mpeg", "mkvmerge -A \"/s/v\" \"/j/addaudio.mp3\" -o \"/p/t\""},
        {".wmv", "mencoder31950 -oac mp3lame -ovc copy -forceidx \"/s/v\" -o \"/p/t\" -audiofile "
                 "\"/j/addaudio.mp3\""},
        {".asf", "mencoder31950 -oac mp3lame -ovc copy -forceidx \"/s/v\" -o \"/p/t\" -audiofile "
                 "\"/j/addaudio.mp3\""},
        {".flv",
         "mencoder31950 -srate 44100 -oac mp3lame -ovc copy -forceidx \"/s/v\" -o \"/p/t\" -audiofile "
         "\"/j/addaudio.mp3\""},
        {".mov", "mencoder31950 -ovc copy -forceidx \"/s/v\" -o \"/p/t\" -audiofile \"/j/addaudio.mp3\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(addSoundCommand(tools, c.ext, "/s/v", sound, "/p/t").displayText(),
                  QString::fromLatin1(c.expected))
            << c.ext;
    // mkvmerge takes the sound earlier by the lead of its first frames; MEncoder trims them itself.
    EXPECT_EQ(addSoundCommand(tools, ".mkv", "/s/v", sound, "/p/t", 51).arguments(),
              (QStringList{"-A", "/s/v", "--sync", "0:-51", "/j/addaudio.mp3", "-o", "/p/t"}));
    // The same lead of 51 is given for .wmv and leaves no trace, so a caller can pass the lead
    // without knowing which tool will be chosen.
    EXPECT_FALSE(addSoundCommand(tools, ".wmv", "/s/v", sound, "/p/t", 51).arguments().contains("--sync"));
    // An add-sound file of 100 bytes or less is not passed to MEncoder.
    EXPECT_EQ(
        addSoundCommand(tools, ".wmv", out, QString(), "/p/t").displayText(),
        QStringLiteral("mencoder31950 -oac mp3lame -ovc copy -forceidx \"/s/clip-Convert.avi\" -o \"/p/t\""));
}

// judgeSound decides whether the temporary file may take the place of the finished video. The rows
// built afterwards tell the user what happened to it.
TEST(AddSound, ReplacesOnlyAGoodFile)
{
    using namespace qm::addsound;
    SoundEnd good;
    good.tempSize = 50000;
    good.tempHasVideo = good.tempHasAudio = true;
    good.jobText = {"Multiplexing took 0 seconds."};
    // The unspoiled state has to pass first. Otherwise the refusals below could come from the base
    // values and would prove nothing.
    EXPECT_TRUE(judgeSound(good).replace);

    struct Case {
        const char *name;
        std::function<void(SoundEnd &)> spoil;
    };
    // Each entry spoils one aspect of the good state. The tool error leaves the size at 50000 and
    // both streams present, so the printed line alone must be enough to refuse.
    const Case cases[] = {
        {"not started", [](SoundEnd &e) { e.started = false, e.startProblem = "no sound"; }},
        {"canceled", [](SoundEnd &e) { e.canceled = true; }},
        {"tool error",
         [](SoundEnd &e) { e.jobText << "Error: The file '/j/addaudio.mp3' could not be opened"; }},
        {"empty temp", [](SoundEnd &e) { e.tempSize = 1; }},
        {"no sound stream", [](SoundEnd &e) { e.tempHasAudio = false; }},
        {"no picture", [](SoundEnd &e) { e.tempHasVideo = false; }},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps one case's damage out of the next.
        SoundEnd e = good;
        c.spoil(e);
        const SoundVerdict v = judgeSound(e);
        EXPECT_FALSE(v.replace) << c.name;
        EXPECT_FALSE(v.reason.isEmpty()) << c.name;
    }
    SoundEnd e = good;
    e.outputPath = "/s/clip-Convert.avi";
    // A failed replacement leaves the video that was already made, so the row has to say "Failed!"
    // and also where that video can be found.
    const RowUpdate failed = soundFailedRow(e, "why");
    EXPECT_EQ(failed.remaining, QStringLiteral("Failed!"));
    EXPECT_TRUE(failed.outputInfo.contains(QLatin1String("kept at /s/clip-Convert.avi")));

    // A replacement that lost the video's subtitle tracks is done, and says so.
    e.videoSubtitles = 2;
    // Two tracks of two are present, so no note may appear. With 0 below, the note is due, yet the
    // row still says "Done": lost subtitles do not turn the replacement into a failure.
    e.tempSubtitles = 2;
    EXPECT_FALSE(soundDoneRow(e, 1000).outputInfo.contains(QLatin1String("subtitles not kept")));
    e.tempSubtitles = 0;
    const RowUpdate lost = soundDoneRow(e, 1000);
    EXPECT_EQ(lost.remaining, QStringLiteral("Done"));
    EXPECT_TRUE(lost.outputInfo.endsWith(
        QLatin1String(" - subtitles not kept: the sound replacement kept 0 of the video's 2 subtitle tracks")))
        << lost.outputInfo.toStdString();
}
