// The slideshow's rules: bar texts, the type filter, output names, both engines' commands, the
// script line as the shell reads it, progress lines and how a finished job is judged.
#include "core/pathrules.h"
#include "core/slideshowrules.h"
#include "platform/folderlister.h"
#include "testenv.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::slideshow;

namespace
{

// Creates a file with a little content, one byte unless told otherwise. It returns nothing because
// ASSERT_TRUE leaves the function with a plain return, which is allowed only in a void function.
void touch(const QString &path, const QByteArray &content = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

TEST(SlideshowBars, LabelPromisesWhatTheCommandCarries)
{
    // The label's seconds per picture are the inverse of the rate the ffmpeg command carries.
    struct Case {
        int position;
        const char *text;
        const char *label;
        // Zero marks the rows where the label counts pictures per second, and the check of the
        // inverse is skipped for them.
        double secondsPerPicture; // 0: pictures per second from 100 on
    };
    // The text has two decimals below 100, one from 100 on and none at the top end, 500. The label
    // rounds: position 12 is 1 / 0.12 = 8.333 seconds and reads 8.3, and position 99 is 1.0101
    // seconds and reads 1.0.
    const Case cases[] = {
        {2, "0.02", "50.0 (50.0 seconds per frame) 0.02", 50.0},
        {12, "0.12", "8.3 (8.3 seconds per frame) 0.12", 8.333},
        {20, "0.20", "5.0 (5.0 seconds per frame) 0.20", 5.0},
        {50, "0.50", "2.0 (2.0 seconds per frame) 0.50", 2.0},
        {99, "0.99", "1.0 (1.0 seconds per frame) 0.99", 1.0101},
        {100, "1.0", "1.0 (1.0 frames per second)1.0", 0},
        {250, "2.5", "2.5 (2.5 frames per second)2.5", 0},
        {500, "5", "5.0 (5.0 frames per second)5", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(frameRateText(c.position), QString::fromLatin1(c.text)) << c.position;
        EXPECT_EQ(frameRateLabel(c.position), QString::fromLatin1(c.label)) << c.position;
        SlideshowOptions o;
        o.frameRateText = frameRateText(c.position);
        const QStringList args =
            ffmpegCommand(QStringLiteral("/w/"), o, QStringLiteral("/s/T.avi")).arguments();
        // The rate is read back from the argument after -r rather than from the text put in, so a
        // value changed on its way into the command would be noticed.
        const qsizetype r = args.indexOf(QStringLiteral("-r"));
        ASSERT_GE(r, 0);
        const double rate = args.at(r + 1).toDouble();
        EXPECT_DOUBLE_EQ(rate, c.position / 100.0) << c.position;
        if (c.secondsPerPicture > 0) {
            // The table holds rounded values, such as 8.333 for 8.3333..., so the comparison
            // allows a thousandth of a second.
            EXPECT_NEAR(1.0 / rate, c.secondsPerPicture, 0.001) << c.position;
        }
    }
    // Before the bar is moved: the start position and the default text say the same thing.
    EXPECT_EQ(frameRateLabel(kFpsStart, kDefaultFrameRateText),
              QStringLiteral("5.0 (5.0 seconds per frame) 0.2"));
    // Compared as numbers, because the texts differ: the default says "0.2", while the bar at its
    // start position gives "0.20".
    EXPECT_DOUBLE_EQ(kDefaultFrameRateText.toDouble(), kFpsStart / 100.0);
}

TEST(SlideshowBars, QualityTextsUseAPointWhateverTheLocale)
{
    // German writes 3,5 where the tools need 3.5. A text built with the default locale would put a
    // comma into the command, and this setting brings that to light.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::pair<int, const char *> cases[] = {{30, "3.0"}, {35, "3.5"}, {100, "10.0"}, {20, "2.0"},
                                                  {21, "2.1"}, {5, "0.5"},  {0, "0.0"}};
    for (const auto &[q, text] : cases)
        EXPECT_EQ(qualityText(q), QString::fromLatin1(text)) << q;
    EXPECT_EQ(qualityLabel(35), QStringLiteral("3.5 (Lower is better)"));
    EXPECT_EQ(frameRateText(20), QStringLiteral("0.20"));
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow. The checks above do not leave the test when they fail, so this line is still
    // reached.
    QLocale::setDefault(QLocale::c());
}

TEST(SlideshowNames, TypeFilterListsNamesHoldingTheEntry)
{
    const QString dir = qmtest::newDir(QStringLiteral("typefilter"));
    // x.png.bak tells a name that holds ".png" from one that ends in it, c.JPEG tests capitals,
    // and notes.txt should match no filter.
    for (const char *name : {"a.png", "x.png.bak", "b.jpg", "c.JPEG", "d.gif", "e.bmp", "notes.txt"})
        touch(dir + QLatin1String(name));
    // Runs the real folder lister with the pattern of one filter entry and returns just the names,
    // in the order in which the lister gives them.
    const auto names = [&](int index) {
        QStringList out;
        const auto rows = folderLister(dir, imageTypePattern(index));
        for (const FolderRow &row : *rows)
            out << row.name;
        return out;
    };
    EXPECT_EQ(imageTypeItems().at(4), QStringLiteral(".png"));
    EXPECT_EQ(names(4), (QStringList{"a.png", "x.png.bak"}));
    // The first entry stands for all picture types and takes c.JPEG despite its capitals. It
    // leaves out x.png.bak, which the .png entry accepts.
    EXPECT_EQ(names(0), (QStringList{"a.png", "b.jpg", "c.JPEG", "d.gif", "e.bmp"}));
    // The default entry finds b.jpg but not c.JPEG, since ".jpeg" does not contain ".jpg".
    EXPECT_EQ(names(kDefaultImageType), (QStringList{"b.jpg"}));
}

TEST(SlideshowNames, OutputNamedAfterTheFolderAndNeverOverwritten)
{
    const QString save = qmtest::newDir(QStringLiteral("names-save"));
    // The name comes from the last folder of the picture path, and the closing slash must not turn
    // it into an empty one.
    const QString base = outputBase(save, QStringLiteral("/photos/Trip/"), QStringLiteral(".avi"));
    EXPECT_EQ(base, save + QStringLiteral("Trip.avi"));
    EXPECT_EQ(nextFreeName(base), save + QStringLiteral("Trip.avi"));
    // Takes the plain name, so the next free one has to be numbered. nextFreeName() looks at the
    // disk at the time of the call and gave the plain name just before.
    touch(save + QStringLiteral("Trip.avi"));
    EXPECT_EQ(nextFreeName(base), save + QStringLiteral("Trip01.avi"));
    EXPECT_EQ(renumberedName(0), QStringLiteral("00000.jpg"));
    EXPECT_EQ(renumberedName(99999), QStringLiteral("99999.jpg"));
    // The copies have five digits, so numbers run from 0 to 99999. The next one would need a sixth
    // digit and gets an empty name instead of one that breaks the pattern.
    EXPECT_TRUE(renumberedName(100000).isEmpty());
}

TEST(SlideshowCommands, FfmpegPiecesInOrder)
{
    const QString music = qmtest::newDir(QStringLiteral("cmd-music")) + QStringLiteral("song one.mp3");
    touch(music);
    SlideshowOptions o;
    // With untouched options the command carries the default rate and quality and neither sound
    // nor size. displayText() puts quotes around the paths for the reader; arguments(), used
    // further down, holds them bare.
    EXPECT_EQ(ffmpegCommand(QStringLiteral("/w/"), o, QStringLiteral("/s/Trip.avi")).displayText(),
              QStringLiteral("ffmpeg22900 -r 0.2 -qscale 3.0 -f image2 -i \"/w/%05d.jpg\" \"/s/Trip.avi\""));

    o.frameRateText = frameRateText(100);
    o.musicFile = music;
    o.musicExists = true;
    o.addMusic = false; // chosen but not ticked: no sound
    o.customFrameTicked = true;
    // Both odd sides are rounded down to the next even number, giving 640x480.
    o.customFrameSize = QStringLiteral("641x481"); // evened for the encoders
    EXPECT_EQ(ffmpegCommand(QStringLiteral("/w/"), o, QStringLiteral("/s/T.mp4")).displayText(),
              QStringLiteral(
                  "ffmpeg22900 -r 1.0 -qscale 3.0 -f image2 -i \"/w/%05d.jpg\" -s 640x480 \"/s/T.mp4\""));
    o.addMusic = true;
    const Command c = ffmpegCommand(QStringLiteral("/w/"), o, QStringLiteral("/s/T.mp4"));
    // The order matters, because ffmpeg applies options to the file that follows them: -r and -f
    // image2 belong to the pictures, the second -i adds the music, and the codec and size go with
    // the output.
    EXPECT_EQ(c.arguments(), (QStringList{"-r", "1.0", "-qscale", "3.0", "-f", "image2", "-i", "/w/%05d.jpg",
                                          "-i", music, "-acodec", "copy", "-s", "640x480", "/s/T.mp4"}));
    // The song is still on the disk here. The command goes by the flag alone and does not look at
    // the file itself.
    o.musicExists = false; // vanished
    EXPECT_FALSE(
        ffmpegCommand(QStringLiteral("/w/"), o, QStringLiteral("/s/T.mp4")).arguments().contains(music));
    // A text without a size drops -s altogether, so the video keeps the size of the pictures
    // instead of ffmpeg being handed a word it cannot use.
    o.customFrameSize = QStringLiteral("big"); // no size in it
    EXPECT_FALSE(
        ffmpegCommand(QStringLiteral("/w/"), o, QStringLiteral("/s/T.mp4")).arguments().contains("-s"));
}

// Whatever a path holds, the shell that reads the script line passes it on as one unchanged word and
// runs nothing from it.
TEST(SlideshowCommands, ScriptLineQuotesEveryPathForTheShell)
{
    const QString dir = qmtest::newDir(QStringLiteral("shell"));
    const QString marker = dir + QStringLiteral("executed");
    // Between them these hold blanks, both kinds of quotes, both forms of command substitution, a
    // variable, shell operators, wildcards and a line break. The folders are never created; what
    // matters is how the text passes through the shell.
    const QStringList nasty = {
        dir + QStringLiteral("Trip 2024/"),
        dir + QStringLiteral("it's \"quoted\"/"),
        dir + QStringLiteral("$(touch ") + marker + QStringLiteral(")/"),
        dir + QStringLiteral("`touch ") + marker + QStringLiteral("`;$HOME &|<>*?/"),
        dir + QStringLiteral("line\nbreak/"),
    };
    for (const QString &folder : nasty) {
        Command c(QStringLiteral("printf"));
        // printf repeats its format for each argument left, so every word the shell passes on
        // appears in brackets on a line of its own. A path split at a blank would show up as two
        // lines. The %05d in the path is left alone because it is an argument, not part of the
        // format.
        c.arg(QStringLiteral("[%s]\\n"))
            .path(folder + QStringLiteral("%05d.jpg"))
            .options(QStringLiteral(" -r 0.2 "));
        const QString line = shellLine(c);
        int rc = -1;
        // A real bash reads the line, so the quoting is tested against the shell itself and not
        // against expected quote marks.
        const QString out = qmtest::runTool(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), line}, &rc);
        EXPECT_EQ(rc, 0) << (line).toStdString();
        EXPECT_EQ(out, QLatin1Char('[') + folder + QStringLiteral("%05d.jpg]\n[-r]\n[0.2]\n"))
            << (line).toStdString();
        EXPECT_FALSE(QFileInfo::exists(marker)) << (line).toStdString();
    }
    Command plain(QStringLiteral("ffmpeg22900"));
    plain.options(QStringLiteral(" -r 0.2 -f image2 -i ")).path(QStringLiteral("/w/%05d.jpg"));
    // A path with nothing special in it is written without quotes, and the blanks around the
    // options do not turn into extra words.
    EXPECT_EQ(shellLine(plain), QStringLiteral("ffmpeg22900 -r 0.2 -f image2 -i /w/%05d.jpg"));
}

TEST(SlideshowCommands, MencoderPiecesWithScaleMusicAndWatermark)
{
    const ToolPaths tools{QStringLiteral("/t/")};
    SlideshowOptions o;
    // Without a scale, music or watermark those options are missing entirely. The text shown has
    // the bare name of the tool, while program() below gives its full path.
    EXPECT_EQ(
        mencoderCommand(tools, QStringLiteral("/x/img.txt"), o, QStringLiteral("/s/T.avi")).displayText(),
        QStringLiteral("mencoder31950 mf://@\"/x/img.txt\" -mf fps=0.2:type=jpeg -ovc lavc -lavcopts "
                       "vcodec=mjpeg -o \"/s/T.avi\""));
    o.scaleText = QStringLiteral("640:480");
    o.musicFile = QStringLiteral("/m/a b.mp3");
    // None of these files exists. The flags alone decide what goes into the command, so made-up
    // paths are enough.
    o.musicExists = o.addMusic = true;
    o.watermark = true;
    o.subtitleFile = QStringLiteral("/p/background/zquillmoor.srt");
    o.fontFile = QStringLiteral("/f/DejaVuSans.ttf");
    o.watermarkFilesExist = true;
    const Command c = mencoderCommand(tools, QStringLiteral("/x/img.txt"), o, QStringLiteral("/s/T.avi"));
    EXPECT_EQ(c.program(), QStringLiteral("/t/mencoder31950"));
    EXPECT_EQ(c.arguments(), (QStringList{"mf://@/x/img.txt",
                                          "-mf",
                                          "fps=0.2:type=jpeg",
                                          "-vf",
                                          "scale=640:480",
                                          "-audiofile",
                                          "/m/a b.mp3",
                                          "-oac",
                                          "copy",
                                          "-sub",
                                          "/p/background/zquillmoor.srt",
                                          "-subfont-text-scale",
                                          "1.5",
                                          "-font",
                                          "/f/DejaVuSans.ttf",
                                          "-subpos",
                                          "99",
                                          "-ovc",
                                          "lavc",
                                          "-lavcopts",
                                          "vcodec=mjpeg",
                                          "-o",
                                          "/s/T.avi"}));
    // The watermark is still ticked, but without its files the command leaves it out rather than
    // naming files MEncoder could not open.
    o.watermarkFilesExist = false;
    EXPECT_FALSE(mencoderCommand(tools, QStringLiteral("/x/img.txt"), o, QStringLiteral("/s/T.avi"))
                     .arguments()
                     .contains(QStringLiteral("-sub")));
    // The list keeps the order it is given, b.jpg before a.png, and does not sort. The missing
    // slash after the folder is added, and each line ends in a line feed, the last one too.
    EXPECT_EQ(
        pictureListText(QStringLiteral("/p/My Trip"), {QStringLiteral("b.jpg"), QStringLiteral("a.png")}),
        QByteArray("/p/My Trip/b.jpg\n/p/My Trip/a.png\n"));
}

TEST(SlideshowProgress, FrameLinesOfTheAdapter)
{
    // Recorded output of the adapter with its other lines left in, so framesOfLine() has to pick
    // out the progress lines and give nothing for the rest.
    const QStringList lines = qmtest::readFixture(QStringLiteral("ffmpeg/adapter-slideshow-22900-frames.txt"))
                                  .split(QLatin1Char('\n'));
    QStringList frames;
    for (const QString &line : lines)
        if (const auto f = framesOfLine(line))
            frames << *f;
    // Stops the test if nothing was recognised, as last() must not be called on an empty list.
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_TRUE(frames.last().startsWith(QStringLiteral("frame=")));
    // The text is cut after the number, and the blanks ffmpeg pads it with are kept.
    EXPECT_EQ(*framesOfLine(QStringLiteral("frame=   10 fps=0.0 q=2.0 size=")),
              QStringLiteral("frame=   10"));
    // A line with a time but no frame count is not taken as progress.
    EXPECT_FALSE(framesOfLine(QStringLiteral("123 time=4")).has_value());
    EXPECT_EQ(jobProgressLine(QStringLiteral("frame=   10"), 12, QStringLiteral("00:00:03")),
              QStringLiteral("Creating Video: frame=   10 of 12 - Elapsed time: 00:00:03s"));
    // The count is shown as it is passed in, and the path is cut down to the file name to keep the
    // line short.
    EXPECT_EQ(renumberLine(3, 10, QStringLiteral("/p/x/b.jpg"), QStringLiteral("00:00:01")),
              QStringLiteral("Processing file#3 of 10 - b.jpg - Elapsed time: 00:00:01s"));
}

TEST(SlideshowResult, FailedWhenTheOutputIsMissingTinyOrTheToolSaysSo)
{
    // Two clean progress lines, an error of two lines, and a complaint of the shell itself: the
    // three kinds of output a job can leave behind.
    const QStringList clean = {QStringLiteral("frame=    3 fps=0.0"), QStringLiteral("1234 time=6")};
    const QStringList broken = {QStringLiteral("[mpeg1video @ 0x1] MPEG-1/2 does not support 5/1 fps"),
                                QStringLiteral("Error while opening encoder for output stream #0:0")};
    const QStringList bash = {QStringLiteral("/tmp/ffmpegrun.txt: line 1: ffmpeg22900: command not found")};
    EXPECT_TRUE(judgeResult(true, 5000, clean).ok);
    // The file exists and the output is clean, but a single byte cannot be a video, so existence
    // alone is not enough.
    EXPECT_FALSE(judgeResult(true, 1, clean).ok);
    EXPECT_FALSE(judgeResult(false, 0, clean).ok);
    // A file of good size does not save a job whose output reports an error. Of the two lines the
    // second, about the encoder, becomes the reason.
    EXPECT_EQ(judgeResult(true, 5000, broken).reason, broken.last());
    EXPECT_EQ(judgeResult(false, 0, bash).reason, bash.last());
    // With no output to quote, the reason falls back on a fixed sentence, so a failed job still
    // says why.
    EXPECT_EQ(judgeResult(false, 0, {}).reason, QStringLiteral("the tool wrote no output file"));

    ResultFacts facts{
        QStringLiteral("/s/Trip.avi"), QStringLiteral("54.5 KB"), QStringLiteral("00:00:04"), 2, {}, false};
    // A success with skipped pictures is still a success; the count is added at the end of the
    // line.
    EXPECT_EQ(resultLine(facts, {true, {}}),
              QStringLiteral("Output: /s/Trip.avi [54.5 KB] Finished in: 00:00:04s - 2 pictures could not be "
                             "read and were skipped"));
    facts.skipped = 0;
    // A failure puts the reason first and leaves out the size. The path stays, so the user can
    // tell which video is missing.
    EXPECT_EQ(resultLine(facts, judgeResult(false, 0, bash)),
              QStringLiteral("Failed! ") + bash.last() +
                  QStringLiteral(" - /s/Trip.avi Elapsed time: 00:00:04s"));
}
