// The rules of the journal of unfinished work: which listed paths are trusted, what the journal text
// keeps (hostile names included), what the clean-up plans, and what the message line says.
#include "core/workjournal.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::journal;

// trustedPath gets the path and the folder list but no existence check, so each row is decided
// without the caller saying what is on the disk.
TEST(WorkJournal, OnlyCleanPathsInsideTheFoldersAreTrusted)
{
    // One folder ends in a slash and the other does not, because both spellings have to work.
    // Matching the second as a bare prefix would let /home/ann/Videos/outside.mkv through, as it
    // starts with the same 20 characters.
    const QStringList folders = {QStringLiteral("/home/ann/.local/share/quillmoor/pxtemp/"),
                                 QStringLiteral("/home/ann/Videos/out")};
    struct Case {
        const char *path;
        bool trusted;
    };
    // Dot segments, doubled slashes, a closing slash and control characters are refused even where
    // the path lies under a listed folder. In the row with the escape character, the hex escape
    // ends at '[' because that is no hex digit; a letter from a to f put there would change the
    // character.
    const Case cases[] = {
        {"/home/ann/.local/share/quillmoor/pxtemp/long.01.mkv", true},
        {"/home/ann/Videos/out/long-Convert.mkv", true}, // a folder given without its '/'
        {"/home/ann/Videos/out/sub/clip.mp4", true},     // below the folder
        {"/home/ann/Videos/outside.mkv", false},         // a name that only starts like the folder
        {"/home/ann/Videos/out/", false},                // the folder itself
        {"/home/ann/Videos/out", false},
        {"/home/ann/Videos/out/../thesis.odt", false},
        {"/home/ann/Videos/out/./clip.mp4", false},
        {"/home/ann/Videos/out//clip.mp4", false},
        {"/home/ann/Videos/out/sub/", false},
        {"home/ann/Videos/out/clip.mp4", false}, // relative
        {"", false},
        {"/home/ann/Videos/out/bad\nname.mp4", false},
        {"/home/ann/Videos/out/bad\x1b[2Jname.mp4", false},
        {"/etc/passwd", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(trustedPath(QString::fromUtf8(c.path), folders), c.trusted) << c.path;
    // "/" or an empty text as a folder would take in everything.
    EXPECT_FALSE(trustedPath(QStringLiteral("/etc/passwd"), {QStringLiteral("/")}));
    EXPECT_FALSE(trustedPath(QStringLiteral("/etc/passwd"), {QString()}));
    // Folders are not resolved either: /a/../a/ names /a/, which would hold /a/b/c.mkv, yet the
    // answer is false.
    EXPECT_FALSE(trustedPath(QStringLiteral("/a/b/c.mkv"), {QStringLiteral("/a/../a/")}));
}

// The first half is a round trip through encode and decode, compared with Entry's own equality;
// the second half feeds decode text that encode did not write. Unreadable text has to give an
// empty list, not an error.
TEST(WorkJournal, TheJournalTextKeepsEveryNameAsItIsAndDropsWhatItCannotRead)
{
    Entry e;
    e.what = QStringLiteral("conversion");
    // The quotes and the line break imitate the end of this field and the start of an outputs
    // list. Written without escaping, the text could be read back as an entry that lists
    // /etc/passwd as an output.
    e.source = QStringLiteral("/clips/a \"b\"\n\"outputs\": [\"/etc/passwd\"].mp4");
    e.outputs = {QStringLiteral("/save/$(rm -rf ~)`x`;.mkv"), QStringLiteral("/save/ünïcödé.mkv")};
    e.pieces = {QStringLiteral("/pxtemp/a.01.mkv"), QStringLiteral("/pxtemp/a.02.mkv")};
    e.recorded = {QStringLiteral("/tmp/Vid1.avi")};
    e.recording = QStringLiteral("/cap/Dec15c01.avi");
    e.numberedCopies = QStringLiteral("/pxtemp/ImageProcessing/");
    // The last number is 2^64 - 1, the largest unsigned 64-bit value. Passed through a double,
    // which holds 53 significant bits, it would round to 2^64 and the comparison of the entries
    // below would fail, so the inode has to keep all its digits.
    e.claims = {Claim{QStringLiteral("/anywhere/$x.mkv"), 64769, 18446744073709551615ULL}};
    // The blank second entry shows that an entry with nothing in it is kept in its place, not
    // skipped.
    const QList<Entry> back = decode(encode({e, Entry{}}));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0], e);
    EXPECT_EQ(back[1], Entry{});

    for (const char *garbage :
         {"", "not json", "{\"unfinished\": 5}", "[1,2]", "{\"unfinished\": [3, \"x\"]}"})
        EXPECT_TRUE(decode(garbage).isEmpty()) << garbage;
    // Entries of the wrong shape lose only the fields that are not text.
    const QList<Entry> odd =
        decode(R"({"unfinished": [{"what": 7, "outputs": ["/a/b", 3, ""], "pieces": "x"}]})");
    // The entry itself survives, unlike the list elements 3 and "x" above, which are no objects
    // and vanish whole. Inside it the number 7 becomes an empty text, the outputs lose both the 3
    // and the empty string, and a plain text where a list belongs gives an empty list.
    ASSERT_EQ(odd.size(), 1);
    EXPECT_EQ(odd[0].what, QString());
    EXPECT_EQ(odd[0].outputs, QStringList{QStringLiteral("/a/b")});
    EXPECT_TRUE(odd[0].pieces.isEmpty());
}

// planCleanup returns lists of what to do, so the test can stand in for the disk with a list of
// present paths; the same lookup serves both callback parameters.
TEST(WorkJournal, TheCleanupDeletesOnlyWhatExistsAndIsTrustedAndKeepsARecording)
{
    Folders f;
    f.program = {QStringLiteral("/px/"), QStringLiteral("/root/zStore/")};
    f.save = {QStringLiteral("/save/")};
    f.temp = QStringLiteral("/tmp/");
    const QStringList present = {QStringLiteral("/save/long-Convert.mkv"),
                                 QStringLiteral("/px/long.01.mkv"),
                                 QStringLiteral("/save/long.mp4"),
                                 QStringLiteral("/tmp/Vid1.avi"),
                                 QStringLiteral("/tmp/Aud1.mp3"),
                                 QStringLiteral("/other/x.mkv"),
                                 QStringLiteral("/root/zStore/z CaptureVideo/Dec15c picture only.avi")};
    const auto exists = [&](const QString &p) { return present.contains(p); };

    Entry conversion;
    conversion.what = QStringLiteral("conversion");
    conversion.source = QStringLiteral("/save/long.mp4");
    // One output for each outcome: the first lies in a save folder and is planned for deletion,
    // the second lies there too but is the source clip, and the third exists outside the folders.
    // The last two must land in ignored.
    conversion.outputs = {QStringLiteral("/save/long-Convert.mkv"), QStringLiteral("/save/long.mp4"),
                          QStringLiteral("/other/x.mkv")};
    // long.02.mkv is not among the present paths, so it drops out silently: it is neither deleted
    // nor reported as ignored.
    conversion.pieces = {QStringLiteral("/px/long.01.mkv"), QStringLiteral("/px/long.02.mkv")};
    conversion.numberedCopies = QStringLiteral("/px/ImageProcessing");
    const Plan p = planCleanup(conversion, f, exists, exists);
    EXPECT_EQ(p.deleteOutputs, QStringList{QStringLiteral("/save/long-Convert.mkv")});
    EXPECT_EQ(p.deletePieces, QStringList{QStringLiteral("/px/long.01.mkv")});
    // The folder was noted without its closing slash and comes back with one. It is planned
    // although the list of present paths does not contain it.
    EXPECT_EQ(p.numberedCopies, QStringLiteral("/px/ImageProcessing/"));
    EXPECT_EQ(p.ignored, (QStringList{QStringLiteral("/save/long.mp4"), QStringLiteral("/other/x.mkv")}));

    // Copies only in a folder of the program's own, not in a save folder.
    Entry copies;
    copies.numberedCopies = QStringLiteral("/save/pictures/");
    EXPECT_EQ(planCleanup(copies, f, exists, exists).ignored, QStringList{QStringLiteral("/save/pictures/")});

    // A recording with sound: both temporary files go beside the output under clear names, the name
    // already taken is passed over; nothing is deleted.
    Entry recording;
    recording.what = QStringLiteral("recording");
    recording.recording = QStringLiteral("/root/zStore/z CaptureVideo/Dec15c.avi");
    recording.recorded = {QStringLiteral("/tmp/Vid1.avi"), QStringLiteral("/tmp/Aud1.mp3")};
    const Plan r = planCleanup(recording, f, exists, exists);
    EXPECT_TRUE(r.deleteOutputs.isEmpty());
    // The new names are built from the recording's path without its ending: Dec15c.avi gives
    // "Dec15c picture only.avi", which is present, so the number 2 is added. The sound name is
    // free and needs no number; its ending is .wav although the temporary file ends in .mp3.
    EXPECT_EQ(r.moves, (QList<Move>{
                           {QStringLiteral("/tmp/Vid1.avi"),
                            QStringLiteral("/root/zStore/z CaptureVideo/Dec15c picture only 2.avi")},
                           {QStringLiteral("/tmp/Aud1.mp3"),
                            QStringLiteral("/root/zStore/z CaptureVideo/Dec15c sound only.wav")},
                       }));
    // Without sound the output is the recording itself: it stays where it is.
    recording.recorded = {QStringLiteral("/root/zStore/z CaptureVideo/Dec15c picture only.avi")};
    // With recorded and recording naming the same path there is nothing to move, so the file is
    // listed under keep.
    recording.recording = recording.recorded.first();
    EXPECT_EQ(planCleanup(recording, f, exists, exists).keep, recording.recorded);
}

TEST(WorkJournal, TheMessageLineSaysWhatWasDone)
{
    Entry conversion;
    conversion.what = QStringLiteral("conversion");
    conversion.source = QStringLiteral("/clips/long.mp4");
    Entry join;
    join.what = QStringLiteral("join of 3 clips");
    Entry recording;
    recording.what = QStringLiteral("recording");
    Entry cut; // pieces noted by a cut for the run that owns it

    // The entry is held by pointer and must outlive the table, while the outcome is copied in.
    // Outcomes therefore have to be filled before the table is built; a later change to one would
    // not reach its row.
    struct Case {
        const Entry *entry;
        Outcome outcome;
        const char *text;
    };
    // The outcome called none stays blank on purpose and gives the sentence that no unfinished
    // file was left.
    Outcome one, two, pieces, kept, failed, onlyLeft, none;
    one.deleted = {QStringLiteral("/s/long-Convert.mkv")};
    two.deleted = {QStringLiteral("/s/a.mkv"), QStringLiteral("/s/b.mkv")};
    pieces.piecesDeleted = 2;
    kept.kept = {QStringLiteral("/c/Dec15c picture only.avi"), QStringLiteral("/c/Dec15c sound only.wav")};
    failed.deleted = one.deleted;
    failed.failed = {QStringLiteral("/s/locked.mkv")};
    failed.ignored = {QStringLiteral("/etc/passwd")};
    // With something left alone, the message must drop "no unfinished file was left", which would
    // contradict the sentence that follows.
    onlyLeft.ignored = failed.ignored;
    // The source appears by file name, but paths that failed or were left alone appear in full.
    // One deleted output is worded without a number, two with it, and pieces are not counted. An
    // entry without a what gets no opening sentence, so its message can be empty.
    const Case cases[] = {
        {&conversion, one,
         "The last session ended during the conversion of long.mp4; its unfinished output was removed."},
        {&conversion, two,
         "The last session ended during the conversion of long.mp4; its 2 unfinished outputs were removed."},
        {&conversion, pieces,
         "The last session ended during the conversion of long.mp4; its temporary files were removed."},
        {&conversion, none,
         "The last session ended during the conversion of long.mp4; no unfinished file was left."},
        {&join, one, "The last session ended during the join of 3 clips; its unfinished output was removed."},
        {&recording, kept,
         "The last session ended during the recording; what was recorded was kept in Dec15c picture "
         "only.avi, "
         "Dec15c sound only.wav."},
        {&conversion, failed,
         "The last session ended during the conversion of long.mp4; its unfinished output was removed. Could "
         "not "
         "remove: /s/locked.mkv. Left alone (not in the program's or the save folders): /etc/passwd."},
        {&conversion, onlyLeft,
         "The last session ended during the conversion of long.mp4. Left alone (not in the program's or the save "
         "folders): /etc/passwd."},
        {&cut, pieces, ""},
        {&cut, failed,
         "Could not remove: /s/locked.mkv. Left alone (not in the program's or the save folders): "
         "/etc/passwd."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(clearedMessage(*c.entry, c.outcome), QString::fromUtf8(c.text));
}

// Entries with the same what and source become one with their outputs joined, which lets a split
// into several parts give a single message.
TEST(WorkJournal, ThePartsOfOneRunAreReportedOnce)
{
    Entry part1, part2, other, cut;
    part1.what = part2.what = QStringLiteral("split");
    part1.source = part2.source = QStringLiteral("/c/long.mp4");
    part1.outputs = {QStringLiteral("/s/long_01.mp4")};
    part2.outputs = {QStringLiteral("/s/long_02.mp4")};
    // Copied after part1 is filled, so the source is the sole difference; equal outputs must not
    // be enough to merge two runs.
    other = part1;
    other.source = QStringLiteral("/c/other.mp4");
    cut.pieces = {QStringLiteral("/px/head.ts")};
    // The cut sits between the two parts to show that they need not be neighbours. The merged
    // entry takes the place of part1, and the rest keep their order: four entries become three.
    const QList<Entry> merged = mergeRuns({part1, cut, part2, other});
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0].outputs,
              (QStringList{QStringLiteral("/s/long_01.mp4"), QStringLiteral("/s/long_02.mp4")}));
    EXPECT_EQ(merged[1], cut);
    EXPECT_EQ(merged[2], other);
}

// Here /media/usb lies outside all the folders, so a file there can go solely through a claim that
// the fifth argument of planCleanup confirms.
TEST(WorkJournal, AClaimedOutputGoesWhereverItWasSavedWhileItIsStillTheRunsFile)
{
    Folders f;
    f.program = {QStringLiteral("/px/")};
    f.save = {QStringLiteral("/save/")};
    const QStringList present = {QStringLiteral("/media/usb/long-Convert.mkv"), QStringLiteral("/media/usb/long.mp4"),
                                 QStringLiteral("/media/usb/replaced.mkv")};
    const auto exists = [&](const QString &p) { return present.contains(p); };
    // The file at replaced.mkv is another one now (another inode): it stays, and so does a claim
    // whose path is no clean absolute path or is the source.
    const auto ours = [](const Claim &c) { return c.inode == 7; };

    Entry conversion;
    conversion.what = QStringLiteral("conversion");
    conversion.source = QStringLiteral("/media/usb/long.mp4");
    conversion.outputs = {QStringLiteral("/media/usb/long-Convert.mkv"), QStringLiteral("/media/usb/replaced.mkv"),
                          QStringLiteral("/media/usb/never-made.mkv")};
    // The first claim passes. The second fails on its inode, 8 instead of 7. The last two have the
    // right inode, so it is their path that must stop them: one contains "..", the other is the
    // source.
    conversion.claims = {Claim{QStringLiteral("/media/usb/long-Convert.mkv"), 1, 7},
                         Claim{QStringLiteral("/media/usb/replaced.mkv"), 1, 8},
                         Claim{QStringLiteral("/media/usb/../etc/x.mkv"), 1, 7},
                         Claim{QStringLiteral("/media/usb/long.mp4"), 1, 7}};
    const Plan p = planCleanup(conversion, f, exists, exists, ours);
    // The whole claim is handed on, not just its path, so device and inode stay available to
    // whoever carries out the plan. The output is absent from deleteOutputs and from ignored, so
    // it is handled once.
    EXPECT_EQ(p.deleteClaimed, QList<Claim>{conversion.claims.first()});
    EXPECT_TRUE(p.deleteOutputs.isEmpty());
    // Left alone and named: only what is there (the output never made is not named).
    EXPECT_EQ(p.ignored, QStringList{QStringLiteral("/media/usb/replaced.mkv")});
    // Without a way to tell the files apart, nothing outside the folders goes.
    EXPECT_TRUE(planCleanup(conversion, f, exists, exists).deleteClaimed.isEmpty());
}
