// What a clip carries besides pictures and sound survives every operation of the command line:
// the date and place, the title, the subtitle tracks (converted where the target needs it) and the
// chapters (each part's its own), or the result says what a target could not hold. Judged on the
// outputs with ffprobe -show_chapters -show_streams -show_format.
#include "carryclips.h"
#include "mediacheck.h"
#include "programrun.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{

struct CarryRunResult {
    int exitCode = -1;
    QString out, err;
    QJsonObject done; // the last "done" event
};

// The done event's note on what the output could not keep (its other notes, such as a small sync
// offset, are not this test's).
QString carryNoteOf(const QJsonObject &done)
{
    for (const QJsonValue &v : done.value(QStringLiteral("notes")).toArray())
        if (v.toString().startsWith(QLatin1String("subtitles not kept")))
            return v.toString();
    return {};
}

CarryRunResult carryRun(const QStringList &args)
{
    const qmtest::ProgramRun run = qmtest::runQuillmoor(args);
    CarryRunResult r;
    r.exitCode = run.exitCode;
    r.out = run.out;
    r.err = run.err;
    for (const QString &line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o.value("event").toString() == QLatin1String("done"))
            r.done = o;
    }
    return r;
}

std::string said(const CarryRunResult &r)
{
    return (r.out + r.err).toStdString();
}

// The chapters of an output: contiguous from 0 to its end, each named after the clip's chapter it
// shows, with the clip's "Beach" chapter starting beachAt (when the part holds its start).
void expectOwnChapters(const qmtest::CarriedFacts &f, const QStringList &titles, double beachAt = -1)
{
    ASSERT_EQ(f.chapters.size(), titles.size());
    double at = 0;
    for (int i = 0; i < f.chapters.size(); ++i) {
        const qmtest::Chapter &c = f.chapters.at(i);
        EXPECT_EQ(c.title, titles.at(i));
        EXPECT_NEAR(c.start, at, 0.05) << "chapter " << i;
        EXPECT_GT(c.end, c.start);
        at = c.end;
        if (c.title == QLatin1String("Beach") && beachAt >= 0 && i > 0) {
            EXPECT_NEAR(c.start, beachAt, 0.1);
        }
    }
    EXPECT_NEAR(at, f.duration, 0.15) << "the last chapter ends with the output";
}

} // namespace

TEST(CarriedByConversion, EachTargetKeepsWhatItCanHoldAndSaysWhatItCannot)
{
    const QString dir = qmtest::newDir("carry-convert");
    const QString film = dir + QStringLiteral("film.mkv");
    qmtest::FilmClip spec;
    spec.pictureSubtitles = true;
    ASSERT_TRUE(qmtest::makeFilmClip(film, spec));
    const QString phone = dir + QStringLiteral("phone.mp4");
    ASSERT_TRUE(qmtest::makePhoneClip(phone, 4));

    struct Case {
        QString clip;
        QStringList how;
        QStringList subtitles; // the output's subtitle codecs
        QString note;          // what the result says it could not keep ("" when nothing)
        QString date;
        double beachAt; // where the output's "Beach" chapter starts; < 0: it holds no chapters
    };
    const QList<Case> cases = {
        {film, {"--to", ".mp4"}, {"mov_text"}, "subtitles not kept: .mp4 holds no picture subtitles (dvd_subtitle)",
         qmtest::kFilmDate, 4.0},
        {film, {"--to", ".webm"}, {"webvtt"}, "subtitles not kept: .webm holds no picture subtitles", qmtest::kFilmDate,
         4.0},
        {film, {"--to", ".avi"}, {}, "subtitles not kept: .avi cannot hold subtitle tracks (2 tracks)", {}, -1},
        {film, {"--profile", "iPhone"}, {}, "subtitles not kept: device profiles", qmtest::kFilmDate, 4.0},
        // A range from 2 s to 10 s: its own chapters, cut at its end; subtitles are copied into
        // Matroska, and an MP4 says why it has none.
        {film, {"--to", ".mp4", "--start", "2", "--end", "10"}, {}, "subtitles not kept: ffmpeg cannot time them",
         qmtest::kFilmDate, 2.0},
        {film, {"--to", ".mkv", "--start", "2", "--end", "10", "--quality", "low"}, {"subrip", "dvd_subtitle"}, {},
         qmtest::kFilmDate, 2.0},
        {phone, {"--to", ".mkv"}, {}, {}, qmtest::kPhoneDate, -1},
        {phone, {"--to", ".mov"}, {}, {}, qmtest::kPhoneDate, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((QFileInfo(c.clip).fileName() + QLatin1Char(' ') + c.how.join(' ')).toStdString());
        const QString save = qmtest::newDir(QStringLiteral("carry-convert-out"));
        const CarryRunResult r = carryRun(QStringList{"convert", "--json", "--save", save} + c.how + QStringList{c.clip});
        ASSERT_EQ(r.exitCode, 0) << said(r);
        const QString output = r.done.value("output").toString();
        const qmtest::CarriedFacts f = qmtest::carriedFacts(output);
        ASSERT_TRUE(f.read) << output.toStdString();
        EXPECT_LT(qmtest::videoStart(output), 0.1) << "no lead of nothing before the first picture";
        EXPECT_EQ(f.subtitleCodecs, c.subtitles);
        if (c.note.isEmpty()) {
            EXPECT_TRUE(carryNoteOf(r.done).isEmpty()) << said(r);
        } else {
            EXPECT_TRUE(carryNoteOf(r.done).startsWith(c.note)) << said(r);
        }
        EXPECT_EQ(f.creationTime, c.date);
        if (c.clip == phone) {
            EXPECT_EQ(f.location, qmtest::kPhonePlace);
        }
        if (c.beachAt >= 0)
            expectOwnChapters(f, {"Start", "Beach"}, c.beachAt);
        if (!c.subtitles.isEmpty()) {
            EXPECT_EQ(f.subtitleLanguages.value(0), QStringLiteral("fre"));
            EXPECT_EQ(f.title, QStringLiteral("My Film"));
        }
    }
}

TEST(CarriedByCuts, PartsAndTrimsHoldTheirOwnChaptersSubtitlesAndTheClipsDate)
{
    const QString dir = qmtest::newDir("carry-cuts");
    const QString film = dir + QStringLiteral("film.mkv");
    ASSERT_TRUE(qmtest::makeFilmClip(film));

    // Split in two: a line is shown across the middle, and "Beach" (from 4 s) runs over it.
    const QString parts = qmtest::newDir("carry-parts");
    const CarryRunResult split = carryRun({"split", "--json", "--parts", "2", "--save", parts, film});
    ASSERT_EQ(split.exitCode, 0) << said(split);
    const qmtest::CarriedFacts one = qmtest::carriedFacts(parts + QStringLiteral("film.01.mkv"));
    const qmtest::CarriedFacts two = qmtest::carriedFacts(parts + QStringLiteral("film.02.mkv"));
    expectOwnChapters(one, {"Start", "Beach"}, 4.0);
    ASSERT_FALSE(two.chapters.isEmpty());
    expectOwnChapters(two, two.chapters.size() == 1 ? QStringList{"Beach"} : QStringList{"Start", "Beach"});
    for (const qmtest::CarriedFacts &p : {one, two}) {
        EXPECT_EQ(p.subtitleCodecs, QStringList{"subrip"});
        EXPECT_EQ(p.creationTime, qmtest::kFilmDate) << "a part keeps the moment the filming began";
        EXPECT_EQ(p.title, QStringLiteral("My Film"));
    }
    // The line shown across the middle ends with part 1: the part is not stretched to its end.
    EXPECT_LT(one.duration, 6.2);

    // The two parts joined: the second part's chapters follow the first part's, with no pause.
    const QString joined = qmtest::newDir("carry-join") + QStringLiteral("joined.mkv");
    const CarryRunResult join =
        carryRun({"join", "--json", "--out", joined, parts + "film.01.mkv", parts + "film.02.mkv"});
    ASSERT_EQ(join.exitCode, 0) << said(join);
    const qmtest::CarriedFacts j = qmtest::carriedFacts(joined);
    ASSERT_EQ(j.chapters.size(), one.chapters.size() + two.chapters.size());
    EXPECT_NEAR(j.chapters.at(one.chapters.size()).start, one.duration, 0.1);
    EXPECT_EQ(j.creationTime, qmtest::kFilmDate) << "a join takes its first clip's date";
    EXPECT_LT(qmtest::longestPictureGap(joined), 0.1);

    // A trim from 2 s to 10 s: "Start" for its first 2 s, then "Beach", cut at its end.
    const QString trims = qmtest::newDir("carry-trim");
    const CarryRunResult trim =
        carryRun({"convert", "--json", "--to", ".mkv", "--start", "2", "--end", "10", "--cores", "2", "--save", trims, film});
    ASSERT_EQ(trim.exitCode, 0) << said(trim);
    const qmtest::CarriedFacts t = qmtest::carriedFacts(trim.done.value("output").toString());
    expectOwnChapters(t, {"Start", "Beach"}, 2.0);
    EXPECT_NEAR(t.duration, 8.0, 0.2);
    EXPECT_EQ(t.subtitleCodecs, QStringList{"subrip"});
    EXPECT_EQ(t.creationTime, qmtest::kFilmDate);
}

TEST(CarriedBySegments, ParallelSegmentsKeepTheDateSubtitlesAndChaptersOfTheClip)
{
    const QString dir = qmtest::newDir("carry-segments");
    const QString film = dir + QStringLiteral("long film.mkv");
    qmtest::FilmClip spec;
    spec.seconds = 70; // past the one-job threshold
    ASSERT_TRUE(qmtest::makeFilmClip(film, spec));
    const CarryRunResult r = carryRun({"convert", "--json", "--to", ".mp4", "--cores", "2", "--save", dir, film});
    ASSERT_EQ(r.exitCode, 0) << said(r);
    const QString output = r.done.value("output").toString();
    const qmtest::CarriedFacts f = qmtest::carriedFacts(output);
    EXPECT_EQ(f.creationTime, qmtest::kFilmDate);
    EXPECT_EQ(f.subtitleCodecs, QStringList{"mov_text"});
    expectOwnChapters(f, {"Start", "Beach"}, 4.0);
    EXPECT_NEAR(qmtest::countPictures(output), qmtest::countPictures(film), 1);
    // The subtitle lines keep their times: the last line is shown from 65 s.
    const QString lines = qmtest::runProbe(
        {"-v", "error", "-select_streams", "s:0", "-show_entries", "packet=pts_time", "-of", "csv=p=0", output});
    EXPECT_TRUE(lines.contains(QLatin1String("65."))) << lines.toStdString();

    // Segments joined by flvbind keep the date too, and say the subtitles stayed behind.
    const CarryRunResult flv = carryRun({"convert", "--json", "--to", ".flv", "--cores", "2", "--save", dir, film});
    ASSERT_EQ(flv.exitCode, 0) << said(flv);
    EXPECT_EQ(qmtest::carriedFacts(flv.done.value("output").toString()).creationTime, qmtest::kFilmDate);
    EXPECT_TRUE(carryNoteOf(flv.done).startsWith(QLatin1String("subtitles not kept: .flv")));
}

TEST(CarriedByCuts, TitlesAreCarriedAsData)
{
    const QString dir = qmtest::newDir("carry-titles");
    const QString plain = dir + QStringLiteral("plain.mkv");
    ASSERT_TRUE(qmtest::makeFilmClip(plain));
    // Titles that would be commands or keys if they were ever read as text (escaped as ffmetadata
    // asks, with a line break), and a clip title of 100 KB.
    const QString odd = QStringLiteral("Beach=1; #2 \\ night\nend $(id)");
    const QString longTitle = QString(100000, QLatin1Char('s'));
    QFile meta(dir + QStringLiteral("meta.txt"));
    ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
    meta.write(";FFMETADATA1\ntitle=" + longTitle.toUtf8() + "\ncreation_time=" + qmtest::kFilmDate.toUtf8() +
               "\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=4000\ntitle=Start\n"
               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=4000\nEND=12000\ntitle=Beach\\=1\\; \\#2 \\\\ night\\\nend $(id)\n");
    meta.close();
    const QString film = dir + QStringLiteral("film.mkv");
    int code = -1;
    qmtest::runTool(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", plain, "-f", "ffmetadata", "-i", meta.fileName(),
                                               "-map", "0", "-map_metadata", "1", "-map_chapters", "1", "-c", "copy", film},
                    &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(qmtest::carriedFacts(film).chapters.value(1).title, odd);

    const CarryRunResult trim =
        carryRun({"convert", "--json", "--to", ".mkv", "--start", "2", "--end", "10", "--cores", "2", "--save", dir, film});
    ASSERT_EQ(trim.exitCode, 0) << said(trim).substr(0, 2000);
    const qmtest::CarriedFacts t = qmtest::carriedFacts(trim.done.value("output").toString());
    ASSERT_EQ(t.chapters.size(), 2);
    EXPECT_EQ(t.chapters.at(1).title, odd);
    EXPECT_NEAR(t.chapters.at(1).start, 2.0, 0.1);
    EXPECT_TRUE(t.title == longTitle) << "a title of " << t.title.size() << " characters";
}
