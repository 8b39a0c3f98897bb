// Rules of the converter window that need no widgets: list patterns, picked-row records, recent
// lists, option rows, time fields and the settings fallbacks.
#include "testenv.h"

#include "core/folderrules.h"
#include "window/convertsettings.h"
#include "window/optionrules.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace qm;

// Each choice has two forms: the full one lists every extension of its group as "$"-anchored
// alternatives, while the short one is in most rows a single bare extension. A choice outside the
// list gets the patterns of choice 0.
TEST(ConvertFormRules, JoinPatternsFullAndShortWithOutOfRangeChoices)
{
    struct Case {
        int choice;
        const char *full;
        const char *shortForm;
    };
    // The short form is not simply the first alternative: choice 3 shortens to its first, ".mp4",
    // choice 5 to its last, ".wmv", and choice 6 keeps both extensions with their anchors.
    const Case cases[] = {
        {-1, ".avi$", ".avi"},
        {0, ".avi$", ".avi"},
        {3, ".mp4$|.m4v$|.mov$|.qt$", ".mp4"},
        {5, ".asf$|.wmv$", ".wmv"},
        {6, ".3gp$|.3g2$", ".3gp$|.3g2$"},
        {99, ".avi$", ".avi"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(joinPatternFull(c.choice), QString::fromLatin1(c.full)) << c.choice;
        EXPECT_EQ(joinPatternShort(c.choice), QString::fromLatin1(c.shortForm)) << c.choice;
    }
    // Seven items make 0 to 6 the valid choices, so -1 and 99 above probe both sides of the range.
    EXPECT_EQ(joinSelectionItems().size(), 7);
}

TEST(ConvertFormRules, PickedRowRecords)
{
    // The extension starts at the last dot and keeps its case, so "a.b.MKV" yields ".MKV". The
    // folder brings its own trailing slash to the full path.
    const SelectedClip clip =
        selectedClipFor(QStringLiteral("/v/My Clips/"), QStringLiteral("a.b.MKV"), 1234);
    EXPECT_EQ(clip.fullPath, QStringLiteral("/v/My Clips/a.b.MKV"));
    EXPECT_EQ(clip.namePart, QStringLiteral("a.b.MKV"));
    EXPECT_EQ(clip.extension, QStringLiteral(".MKV"));
    EXPECT_EQ(clip.sizeBytes, 1234);
    // No dot: the whole name becomes the extension; only a result shorter than 2 gives ".avi".
    EXPECT_EQ(dotExtension(QStringLiteral("clip")), QStringLiteral(".clip"));
    EXPECT_EQ(joinExtension(QStringLiteral("clip")), QStringLiteral(".clip"));
    // From the last dot on only "." is left, one character, which is under the limit of 2.
    EXPECT_EQ(joinExtension(QStringLiteral("clip.")), QStringLiteral(".avi"));

    // The joined file takes its name from the last folder of the path and its extension from the
    // picked clip: "/s/" + "Holiday 2020" + "-Joined" + ".mp4".
    JoinSelection join = joinSelectionFor(QStringLiteral("/v/Holiday 2020/"), QStringLiteral("part1.mp4"));
    EXPECT_EQ(join.baseName, QStringLiteral("Holiday 2020"));
    EXPECT_EQ(joinedFileBase(QStringLiteral("/s/"), join), QStringLiteral("/s/Holiday 2020-Joined.mp4"));
    // An empty folder path has no last part to name the result after, so "File" stands in.
    EXPECT_EQ(joinSelectionFor(QString(), QStringLiteral("x.avi")).baseName, QStringLiteral("File"));

    // An empty audio type falls back to mp3; the file's own ".wav" does not decide it.
    EXPECT_EQ(audioSelectionFor(QStringLiteral("/a/"), QStringLiteral("s.wav"), QString()).audioType,
              QStringLiteral("mp3"));
    EXPECT_EQ(
        audioSelectionFor(QStringLiteral("/a/"), QStringLiteral("s.wav"), QStringLiteral("ogg")).fullPath,
        QStringLiteral("/a/s.wav"));
}

TEST(ConvertFormRules, RecentListSubstringRule)
{
    const QString videos = QStringLiteral("/home/ann/Videos/");
    const QString old = QStringLiteral("/home/ann/Videos/Old/");
    // A folder is refused when its text occurs anywhere in a listed entry, not just when it equals
    // one. The test is one-way: a parent is refused after its subfolder, but a subfolder is still
    // accepted after its parent.
    EXPECT_FALSE(recentListWants({old}, videos)); // found inside the longer entry
    EXPECT_TRUE(recentListWants({videos}, old));
    EXPECT_FALSE(recentListWants({videos}, videos));
    EXPECT_TRUE(recentListWants({QStringLiteral("/home/ann/videos/")}, videos)); // case counts
}

TEST(ConvertFormRules, RecentFilesUseCrLfAndAreFoundWhateverTheCase)
{
    const QString dir = qmtest::newDir(QStringLiteral("recent"));
    const QStringList entries{QStringLiteral("/v/a b/"), QStringLiteral("/v/$x 'q' \"d\"/"),
                              QStringLiteral("/v/Ünïcødé/")};
    ASSERT_TRUE(writeRecentFile(dir, recentfile::JoinWrite, entries));
    QFile f(dir + recentfile::JoinWrite);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is opened without text translation, so the raw bytes are compared: UTF-8, with CR
    // LF after each entry, the last one included.
    EXPECT_EQ(f.readAll(), entries.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    // Written as "videojoindirs.log", read as "videoJoindirs.log".
    EXPECT_EQ(readRecentFile(dir, recentfile::JoinRead), entries);
    // Writing again under the other spelling replaces the same file.
    ASSERT_TRUE(writeRecentFile(dir, recentfile::JoinRead, {entries[0]}));
    // A single file shows that the second write found the first one despite the different case; on
    // a case-sensitive file system a plain open would have left two.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(readRecentFile(dir, QStringLiteral("missing.log")).isEmpty());
}

TEST(ConvertFormRules, OptionRowsByOperation)
{
    using C = OptionControl;
    // Reduces the rows to their control kinds, separators included, so that one comparison covers
    // both presence and order. Captions are checked separately by row index.
    const auto controls = [](const OptionRowInputs &in) {
        QList<C> list;
        for (const OptionRow &row : optionRows(in))
            list << row.control;
        return list;
    };
    const C sep = C::Separator;
    OptionRowInputs in;
    in.coreCount = 4;
    EXPECT_EQ(controls(in),
              (QList<C>{C::ConvertType, C::SizeFavor, sep, C::FramePreset, C::Sharpness, sep, C::IncludeSound,
                        C::Volume, sep, C::ConvertOptionPanel, C::StartTimePanel, C::EndTimePanel,
                        C::ClipRuntimePanel, sep, C::CpuCore}));
    EXPECT_EQ(optionRows(in).last().caption, QStringLiteral("Cpu Core Use (Avail. = 4)"));
    // Separators count as rows, which puts the end time panel at index 11; adding a row before it
    // shifts this index.
    EXPECT_EQ(optionRows(in)[11].caption, QStringLiteral("End Time At  (Hr:Min:Sec)"));

    // Turning partial off removes the start, end and runtime panels together. Test mode appends a
    // separator and the quality row after the core choice.
    in.partial = false;
    in.soundIndex = 2; // "No Sound": no boost row
    in.testMode = true;
    EXPECT_EQ(controls(in),
              (QList<C>{C::ConvertType, C::SizeFavor, sep, C::FramePreset, C::Sharpness, sep, C::IncludeSound,
                        sep, C::ConvertOptionPanel, sep, C::CpuCore, sep, C::VideoQual}));

    in = {};
    // The inputs are back at their defaults, so the partial, sound and test mode values set above
    // do not carry over; from here on only the operation changes.
    in.operation = ConverterOperation::Split;
    EXPECT_EQ(controls(in), (QList<C>{sep, C::SplitPanel}));
    in.operation = ConverterOperation::Join;
    EXPECT_TRUE(controls(in).isEmpty());
    in.operation = ConverterOperation::AudioExtract;
    EXPECT_EQ(controls(in),
              (QList<C>{sep, C::AudioType, sep, C::AudioFreq, C::AudioBitrate, sep, C::ConvertOptionPanel,
                        C::StartTimePanel, C::EndTimePanel, C::ClipRuntimePanel, sep, C::Volume}));
    // Audio extraction shares the runtime panel with conversion but gives it a caption of its own.
    EXPECT_EQ(optionRows(in)[9].caption, QStringLiteral("Audio Runtime  (Hr:Min:Sec)"));
    in.operation = ConverterOperation::AudioConvert;
    EXPECT_EQ(controls(in), (QList<C>{sep, C::AudioType, sep, C::AudioFreq, C::AudioBitrate}));
}

TEST(ConvertFormRules, TimeFields)
{
    struct Case {
        const char *start, *end;
        qint64 seconds;
        const char *runtime, *option;
    };
    // The option carries the start text as typed and a length, not an end time: 23 - 8 gives "-t
    // 15", and 86399 - 3600 gives 82799. Ranges that count as none give 0 seconds and two empty
    // texts.
    const Case cases[] = {
        {"0:0:8", "00:00:23", 15, "00:00:15", " -ss 0:0:8 -t 15 "},
        {"0:1:0", "0:1:1", 0, "", ""}, // a one-second range counts as none
        {"0:1:0", "0:1:2", 2, "00:00:02", " -ss 0:1:0 -t 2 "},
        {"0:5:0", "0:1:0", 0, "", ""}, // start after end
        {"1:0:0", "23:59:59", 82799, "22:59:59", " -ss 1:0:0 -t 82799 "},
    };
    for (const Case &c : cases) {
        const TimeFieldsResult r = timeFieldsResult(QString::fromLatin1(c.start), QString::fromLatin1(c.end));
        EXPECT_EQ(r.partialSeconds, c.seconds) << c.start << " " << c.end;
        EXPECT_EQ(r.clipRuntimeText, QString::fromLatin1(c.runtime));
        EXPECT_EQ(r.partialClipOption, QString::fromLatin1(c.option));
    }
    // Clock fields are not zero-padded, unlike the runtime text above.
    EXPECT_EQ(clockFieldsText(0, 0, 8), QStringLiteral("0:0:8"));
}

TEST(ConvertFormRules, CoreChoiceAndLooks)
{
    EXPECT_EQ(cpuCoreItems(3),
              (QStringList{QStringLiteral("1 (Default)"), QStringLiteral("2 (Experimental - Faster)"),
                           QStringLiteral("3 (Experimental - Faster)")}));
    EXPECT_EQ(coreCountFromText(QStringLiteral("4 (Experimental - Faster)")), 4);
    // A bare number is not enough: the count is taken only from an item text with its suffix, and
    // anything else means one core.
    EXPECT_EQ(coreCountFromText(QStringLiteral("4")), 1);
    EXPECT_EQ(coreCountFromText(QStringLiteral("x (Default)")), 1);
    EXPECT_EQ(volumeLook(QStringLiteral("1 (No gain)")), OptionLook::Neutral);
    EXPECT_EQ(volumeLook(QStringLiteral("2 (100% gain)")), OptionLook::Changed);
    EXPECT_EQ(audioRateLook(QStringLiteral("Use default")), OptionLook::Neutral);
    EXPECT_EQ(audioRateLook(QStringLiteral("128k")), OptionLook::Changed);
    EXPECT_EQ(includeSoundLook(QStringLiteral("Add Sound (Replace)")), OptionLook::Changed);
}

TEST(ConvertFormRules, SettingsFallbacks)
{
    EXPECT_EQ(favImageAsRead(0), 1);
    EXPECT_EQ(favImageAsRead(-3), 1);
    // The image number goes round from 4 to 1, and a value beyond the range also restarts at 1.
    EXPECT_EQ(nextFavImage(4), 1);
    EXPECT_EQ(nextFavImage(2), 3);
    EXPECT_EQ(nextFavImage(99), 1);
    // The third argument answers for a value that was never stored, the fourth for one out of
    // range. With a limit of 8, index 7 is still kept.
    EXPECT_EQ(storedIndexOr(std::nullopt, 8, 4, 3), 4);
    EXPECT_EQ(storedIndexOr(99, 8, 4, 3), 3);
    EXPECT_EQ(storedIndexOr(-1, 8, 4, 3), 3);
    EXPECT_EQ(storedIndexOr(7, 8, 4, 3), 7);

    const QString source = qmtest::newDir(QStringLiteral("src"));
    const QString save = qmtest::newDir(QStringLiteral("save"));
    const QString def = QStringLiteral("/default/");
    EXPECT_EQ(resolveSaveConvertFolder(QStringLiteral("Videos/out"), def, source), def); // no full path
    EXPECT_EQ(resolveSaveConvertFolder(save + QStringLiteral("gone"), def, source), source);
    // A path given without its trailing slash is accepted when the folder exists and comes back
    // with the slash.
    EXPECT_EQ(resolveSaveConvertFolder(save.chopped(1), def, source), save);
    EXPECT_EQ(resolveSaveFolder(save + QStringLiteral("gone/"), source), source);

    QFile small(save + QStringLiteral("small.mp3"));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write(QByteArray(100, 'x'));
    small.close();
    // The size limit lies exactly here: 100 bytes are too few and 101 are enough. The file is
    // closed before each check so that buffered bytes are on disk, and Append keeps the first 100.
    EXPECT_FALSE(addSoundFileUsable(small.fileName()));
    ASSERT_TRUE(small.open(QIODevice::Append));
    small.write("y");
    small.close();
    EXPECT_TRUE(addSoundFileUsable(small.fileName()));
    EXPECT_FALSE(addSoundFileUsable(QString()));
}

TEST(ConvertFormRules, DialogStartFolder)
{
    const QString there = qmtest::newDir(QStringLiteral("dialog start"));
    const QString home = QStringLiteral("/home/someone");
    // Outer blanks are trimmed while the one inside the folder name stays. A missing, empty or
    // relative path gives the home folder.
    const std::pair<QString, QString> cases[] = {
        {there, there},
        {QStringLiteral("  ") + there + QStringLiteral(" "), there},
        {there + QStringLiteral("gone/"), home},
        {QString(), home},
        {QStringLiteral("relative/"), home},
    };
    for (const auto &[box, expected] : cases)
        EXPECT_EQ(dialogStartFolder(box, home), expected) << box.toStdString();
}
