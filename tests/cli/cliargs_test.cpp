// The command line as the front end reads it: what each command takes, and a one-line reason for
// everything it refuses.
#include "cli/cliargs.h"
#include "cli/cliprogress.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qm::cli;

namespace
{

// Splits on blanks only and knows no quoting, so an argument that holds a blank has to be passed
// as a list instead. An empty line gives an empty list, which is how the "no command" case is
// made.
QStringList words(const char *line)
{
    return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

TEST(CliArgs, ReadsEachCommandIntoTheRunInputs)
{
    // One line mixes the accepted spellings: files ahead of the options, a value as the next word
    // or after "=", and a type in capitals without its dot.
    Parsed p = parseArguments(words("convert a.mkv b.avi --to MP4 --quality high --size 640x360 --start 1:15 "
                                    "--end=0:02:00 --cores 2 --save out"));
    ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    // This refers into p, so the checks through it must come before p is assigned the next command
    // line.
    const Request &r = p.request;
    EXPECT_EQ(r.verb, Verb::Convert);
    EXPECT_EQ(r.files, QStringList({"a.mkv", "b.avi"}));
    EXPECT_EQ(r.convertType, QStringLiteral(".mp4"));
    // The short word is turned into the full preset text, compared here to the letter, run of
    // blanks included.
    EXPECT_EQ(r.sizeFavor, QStringLiteral("High     (Average Filesize - Slow)"));
    EXPECT_EQ(r.framePreset, QStringLiteral("640x360"));
    // 1:15 is 60 + 15 = 75 seconds; the end, 0:02:00, is 2 * 60 = 120.
    EXPECT_EQ(r.startSeconds, 75);
    EXPECT_EQ(r.endSeconds, 120);
    EXPECT_EQ(r.cores, 2);
    EXPECT_EQ(r.saveFolder, QStringLiteral("out"));

    // Defaults are the window's: medium quality, the clip's own frame size, one core.
    p = parseArguments(words("convert a.avi --profile iphone"));
    ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    // A profile lands in the same field as a file type, told apart by the "(Device) " prefix, and
    // takes the profile's own spelling whatever case was typed.
    EXPECT_EQ(p.request.convertType, QStringLiteral("(Device) iPhone"));
    EXPECT_EQ(p.request.sizeFavor, QStringLiteral("Medium   (Average Filesize - Fast)"));
    EXPECT_EQ(p.request.framePreset, QStringLiteral("Same as original"));
    EXPECT_EQ(p.request.cores, 1);
    EXPECT_EQ(parseArguments(words("convert a.avi --profile android-smallscreen")).request.convertType,
              QStringLiteral("(Device) Android - Small Screen")); // blanks and letter case do not count
    // The full name has blanks in it, so it is handed over as a single list element; words() would
    // break it into four words after the option.
    EXPECT_EQ(parseArguments({"convert", "a.avi", "--profile", "Android - Small Screen"}).request.convertType,
              QStringLiteral("(Device) Android - Small Screen"));

    // Six channels pass here because the target is ogg; the same count is refused for mp3 in the
    // table of refusals below.
    p = parseArguments(words("audio x.mkv y.wav --to ogg --rate 48000 --channels 6 --bitrate 192"));
    ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    EXPECT_EQ(p.request.audioType, QStringLiteral("ogg"));
    EXPECT_EQ(p.request.rate, QStringLiteral("48000"));
    EXPECT_EQ(p.request.channels, 6);
    // A bare number is accepted and gets its "k", so 192 and the stored 192k mean the same rate.
    EXPECT_EQ(p.request.bitrate, QStringLiteral("192k"));

    p = parseArguments(words("slideshow pics --fps 0.5 --music m.mp3 --to mkv"));
    ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    // The rate is kept as text with two decimals, so 0.5 becomes "0.50".
    EXPECT_EQ(p.request.frameRateText, QStringLiteral("0.50"));
    EXPECT_EQ(p.request.convertType, QStringLiteral(".mkv"));
    // A slideshow falls back to .avi when no type is given, while convert refuses a line with
    // neither --to nor --profile.
    EXPECT_EQ(parseArguments(words("slideshow pics")).request.convertType, QStringLiteral(".avi"));

    // Everything after "--" is a file, even a name that looks like an option.
    p = parseArguments({"split", "--parts", "3", "--", "-clip.avi"});
    ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    EXPECT_EQ(p.request.files, QStringList({"-clip.avi"}));
    EXPECT_EQ(p.request.parts, 3);

    p = parseArguments(words("cut a.mp4 --start 1:05 --end 1:40 --exact --save out"));
    ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    EXPECT_EQ(p.request.verb, Verb::Cut);
    EXPECT_EQ(p.request.startSeconds, 65);
    EXPECT_EQ(p.request.endSeconds, 100);
    EXPECT_TRUE(p.request.exact);
    // An end alone is enough for a cut, and exact stays off unless it is asked for.
    EXPECT_FALSE(parseArguments(words("cut a.mp4 --end 9")).request.exact);

    p = parseArguments(words("split a.mp4 --parts 4 --exact"));
    ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    EXPECT_TRUE(p.request.exact);
    EXPECT_FALSE(parseArguments(words("split a.mp4 --parts 4")).request.exact);

    p = parseArguments(words("addsound clip.mp4 --sound music.mp3 --save out"));
    ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    EXPECT_EQ(p.request.verb, Verb::AddSound);
    // The sound file has a field of its own and does not count among the files, which is what lets
    // the command insist on exactly one clip.
    EXPECT_EQ(p.request.files, QStringList({"clip.mp4"}));
    EXPECT_EQ(p.request.soundFile, QStringLiteral("music.mp3"));
    EXPECT_EQ(p.request.saveFolder, QStringLiteral("out"));

    p = parseArguments(words("rip /media/dvd --title 3 --engine MakeMKV --save out"));
    ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    EXPECT_EQ(p.request.verb, Verb::Rip);
    EXPECT_EQ(p.request.title, 3);
    // The engine name is matched without regard to case and stored in lower case.
    EXPECT_EQ(p.request.ripEngine, QStringLiteral("makemkv"));
    // By default title 1 through MEncoder.
    p = parseArguments(words("rip VIDEO_TS"));
    ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    EXPECT_EQ(p.request.title, 1);
    EXPECT_EQ(p.request.ripEngine, QStringLiteral("mencoder"));

    // Help wins over completeness: this line lacks both a second file and --out, yet it still
    // counts as a request for help.
    EXPECT_TRUE(parseArguments(words("join a.mkv --help")).help);
    EXPECT_TRUE(commandHelpText(QStringLiteral("cut")).contains(QStringLiteral("quillmoor cut holiday.mp4")));
    EXPECT_TRUE(helpText().contains(QStringLiteral("cut FILE [--start T] [--end T] [--exact]")));
}

// Every command has a help of its own: its usage line, its options and an example that the parser
// takes as it stands; the whole help names every command.
TEST(CliArgs, EveryCommandHasItsOwnHelpWithAnExampleThatParses)
{
    // A command added to the parser has to be added here by hand, or its help goes unchecked.
    const char *commands[] = {"probe", "convert",  "cut",     "split",     "join", "audio",
                              "addsound", "mp3join", "slideshow", "rip",  "hosts"};
    for (const char *word : commands) {
        SCOPED_TRACE(word);
        const QString help = commandHelpText(QString::fromLatin1(word));
        ASSERT_TRUE(help.startsWith(QStringLiteral("Usage: quillmoor %1 ").arg(QLatin1String(word))))
            << help.toStdString();
        const qsizetype at = help.indexOf(QLatin1String("Example:\n  quillmoor "));
        ASSERT_GE(at, 0) << help.toStdString();
        // Counting from "Example:", field 0 is that heading and field 1 the line below it, so only
        // the first example line is tried.
        const QString example = help.mid(at).section(QLatin1Char('\n'), 1, 1).trimmed();
        // The first word, the program's name, is dropped because the parser expects the command
        // first. The split is on plain blanks, so an example with a quoted file name would reach
        // the parser in pieces.
        const Parsed p = parseArguments(example.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1));
        EXPECT_TRUE(p.error.isEmpty()) << example.toStdString() << ": " << p.error.toStdString();
        // The line break, the two-blank indent and the blank after the word pin this to the
        // command's own entry, so a mention inside other text does not count.
        EXPECT_TRUE(helpText().contains(QStringLiteral("\n  %1 ").arg(QLatin1String(word))));
        // Every option the usage line names is one the command takes.
        const QString usage = help.left(help.indexOf(QLatin1String("\n\n")));
        // Brackets and bars separate as blanks do: "[--start T]" yields "--start" and "T", and
        // only the words with two dashes go on.
        for (const QString &token : usage.split(QRegularExpression(QStringLiteral("[\\s\\[\\]|]+")))) {
            if (!token.startsWith(QLatin1String("--")))
                continue;
            // The option stands alone, without its value or a file, so an error is expected for
            // many of them. Only the two errors that say the command does not know the option fail
            // the test.
            const Parsed q = parseArguments({QString::fromLatin1(word), token});
            EXPECT_FALSE(q.error.contains(QLatin1String("does not apply")) || q.error.contains(QLatin1String("unknown option")))
                << token.toStdString() << ": " << q.error.toStdString();
        }
    }
    // A word that is no command gets an empty text, not the general help.
    EXPECT_TRUE(commandHelpText(QStringLiteral("transcode")).isEmpty());
}

TEST(CliArgs, RefusesWhatItCannotDoWithOneLineReasons)
{
    // The second text is only a part of the expected message, so wording around it may change
    // without touching the table.
    struct Case {
        const char *line;
        const char *reasonHolds;
    };
    // Numeric rows sit on or near the limits: 1 and 13 parts lie just outside 2 to 12, and a range
    // from 10 to 11 is one second long where two are needed. An option that exists but belongs to
    // another command gets "does not apply", while one that exists nowhere gets "unknown option".
    // Rows that test a bad value keep the rest of the line valid, so that no other complaint comes
    // first.
    const Case cases[] = {
        {"", "no command"},
        {"transcode a.avi", "unknown command \"transcode\""},
        {"convert a.avi --to mp4 --fast", "unknown option \"--fast\""},
        {"convert -a.avi --to mp4", "after \"--\""},
        {"convert a.avi", "either --to EXT or --profile NAME"},
        {"convert a.avi --to mp4 --profile iPhone", "either --to EXT or --profile NAME"},
        {"convert a.avi --to mp3", "convert --to takes one of .avi"},
        {"convert a.avi --profile Nokia", "the profiles are: Android - Small Screen"},
        {"convert a.avi --to mp4 --quality ultra", "low, medium or high"},
        {"convert a.avi --to mp4 --size 641x360", "even numbers"},
        {"convert a.avi --to mp4 --start 1:75", "whole seconds"},
        {"convert a.avi --to mp4 --start 10 --end 11", "at least 2 seconds after"},
        {"convert a.avi --to mp4 --cores 0", "1 to 6"},
        {"convert a.avi --to mp4 --cores 2 --hosts", "exclude each other"},
        {"convert a.avi --to mp4 --parts 3", "--parts does not apply to convert"},
        {"convert a.avi --to", "--to needs a value"},
        {"convert a.avi --to mp4 --to mkv", "given twice"},
        {"convert a.avi --hosts=yes --to mp4", "takes no value"},
        {"probe", "at least one FILE"},
        {"cut a.mp4", "--start T, --end T or both"},
        {"cut a.mp4 b.mp4 --start 3", "exactly one FILE"},
        {"cut a.mp4 --start 10 --end 11", "at least 2 seconds after"},
        {"convert a.avi --to mp4 --exact", "--exact does not apply to convert"},
        {"split a.avi", "--parts N"},
        {"split a.avi --parts 1", "2 to 12"},
        {"split a.avi --parts 13", "2 to 12"},
        {"split a.avi b.avi --parts 3", "exactly one FILE"},
        {"join a.mkv --out j.mkv", "at least two FILEs"},
        {"join a.mkv b.mkv", "--out FILE"},
        {"audio a.avi", "--to TYPE"},
        {"audio a.avi --to flac", "aac, ac3, mp3"},
        {"audio a.avi --to mp3 --channels 6", "at most 2 channels"},
        {"audio a.avi --to mp3 --rate 44000", "22050"},
        {"audio a.avi --to mp3 --bitrate 100k", "32k"},
        {"mp3join a.mp3 b.mp3", "--out FILE"},
        {"slideshow pics --fps 9", "0.02 to 5"},
        {"slideshow a b", "exactly one FOLDER"},
        {"probe -", "standard input"},
        {"convert a.avi --to avi --codec av1",
         ".avi cannot hold AV1: --codec av1 goes with --to .mkv, .mov, .mp4"},
        {"convert a.avi --to mp4 --codec vp9", "--to .mkv, .webm"},
        {"convert a.avi --to webm --codec h264", ".webm cannot hold H.264"},
        {"convert a.avi --to mkv --codec xvid", "h264, hevc, av1 or vp9"},
        {"convert a.avi --profile iPhone --codec hevc", "a profile keeps its own codec"},
        {"addsound clip.mp4", "--sound FILE"},
        {"addsound a.mp4 b.mp4 --sound m.mp3", "exactly one CLIP"},
        {"addsound clip.mp4 --sound", "--sound needs a value"},
        {"addsound clip.mp4 --sound m.mp3 --start 3", "--start does not apply to addsound"},
        {"rip", "exactly one DISC"},
        {"rip a.iso b.iso", "exactly one DISC"},
        {"rip a.iso --title 0", "1 to 99"},
        {"rip a.iso --title two", "1 to 99"},
        {"rip a.iso --engine ffmpeg", "mencoder or makemkv"},
        {"rip a.iso --exact", "--exact does not apply to rip"},
        {"convert a.avi --to mp4 --title 2", "--title does not apply to convert"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const Parsed p = parseArguments(words(c.line));
        // A refused line must not pass as a request for help, or a caller could show the help and
        // lose the reason.
        EXPECT_FALSE(p.help);
        EXPECT_TRUE(p.error.contains(QString::fromUtf8(c.reasonHolds))) << p.error.toStdString();
        // The reason has to stay on one line even where it lists all the choices, as the profile
        // message does.
        EXPECT_FALSE(p.error.contains(QLatin1Char('\n')));
    }
}

TEST(CliArgs, TimesAreWholeSecondsInThreeForms)
{
    // The leading field may go past 59, so 75 plain seconds are as good as 1:15; the fields after
    // it may not, which is why 1:60 and 1:60:00 are among the bad ones.
    EXPECT_EQ(parseTime("75"), 75);
    EXPECT_EQ(parseTime("1:15"), 75);
    EXPECT_EQ(parseTime("0:01:15"), 75);
    EXPECT_EQ(parseTime("25:00:00"), 90000); // a day and more, without the clock's wrap
    for (const char *bad : {"", "1:60", "1:60:00", "1.5", "-3", "a", "1::2"})
        EXPECT_FALSE(parseTime(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(CliProgress, JsonEventsAndTerminalLinesRedrawnInPlace)
{
    QByteArray out;
    // The printer writes through this function instead of to a stream, so the test can read back
    // the exact bytes. The buffer is captured by reference and must outlive the printer.
    ProgressPrinter json(ProgressPrinter::Mode::Json, [&out](const QByteArray &b) { out += b; });
    const int a = json.job(QStringLiteral("101"), QStringLiteral("/in/a.avi"));
    // Asking again with the same key returns the same number, even without the file name, so a
    // caller need not remember the number it got.
    EXPECT_EQ(json.job(QStringLiteral("101")), a);
    json.progress(a, QStringLiteral("/o/a.mp4"), 40, 2.345, QStringLiteral("00:00:12"));
    json.progress(a, QStringLiteral("/o/a.mp4"), 40, 2.5,
                  QStringLiteral("00:00:11")); // same percent: no event
    json.done(a, QStringLiteral("/o/a.mp4"));
    const int b = json.job(QStringLiteral("102"));
    json.failed(b, QStringLiteral("/o/b.mp4"), QStringLiteral("Canceled by the user"));
    json.done(b, QStringLiteral("/o/b.mp4")); // a job ends once
    // Trimming removes the last line break, which would otherwise add an empty entry. Five reports
    // went in and three events come out: the repeated percent and the second ending of job 102 are
    // dropped.
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3) << out.toStdString();
    const QJsonObject progress = QJsonDocument::fromJson(lines[0]).object();
    // Jobs are numbered from 1 in the order they are first asked for; the key "101" does not
    // appear as the number.
    EXPECT_EQ(progress.value("job").toInt(), 1);
    EXPECT_EQ(progress.value("event").toString(), QStringLiteral("progress"));
    EXPECT_EQ(progress.value("percent").toInt(), 40);
    // Speed is told to two decimals, so the 2.345 passed in comes out as 2.35.
    EXPECT_DOUBLE_EQ(progress.value("speed").toDouble(), 2.35);
    // The time is that of the first report. The 00:00:11 sent with the same percent never reached
    // the output.
    EXPECT_EQ(progress.value("remaining").toString(), QStringLiteral("00:00:12"));
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object().value("event").toString(), QStringLiteral("done"));
    const QJsonObject failed = QJsonDocument::fromJson(lines[2]).object();
    EXPECT_EQ(failed.value("job").toInt(), 2);
    EXPECT_EQ(failed.value("reason").toString(), QStringLiteral("Canceled by the user"));

    // On a terminal: a finished line stays, the running one below it is redrawn in place.
    QByteArray screen;
    ProgressPrinter term(ProgressPrinter::Mode::Terminal, [&screen](const QByteArray &b) { screen += b; });
    const int one = term.job(QStringLiteral("1"), QStringLiteral("/in/one.avi"));
    const int two = term.job(QStringLiteral("2"), QStringLiteral("/in/two.avi"));
    term.done(one, QStringLiteral("/o/one.mp4"));
    // Clearing leaves only what the next call writes, so the check can look at the very start of
    // the redraw.
    screen.clear();
    term.failed(two, QStringLiteral("/o/two.mp4"), QStringLiteral("no space"));
    // The codes go up one line, back to its start, and erase it. One line up, not two, shows that
    // job 1's finished line is left alone and only the running line is replaced. The name shown is
    // the output's, not the input's.
    EXPECT_TRUE(screen.startsWith("\x1b[1A\r\x1b[K[2] two.mp4  Failed!  no space\n")) << screen.toStdString();
}

// "left" is the wait: a 120 s clip that encodes at 30x has seconds left, not the clip's minutes.
TEST(CliProgress, LeftIsTheWallClockWaitAndTheClipTimeKeepsItsField)
{
    // A clock in milliseconds that the test moves by hand. Both printers read this one variable,
    // and the loop below sets it back to 0 for each, so they see the same steps.
    qint64 now = 0;
    QByteArray out, screen;
    ProgressPrinter json(ProgressPrinter::Mode::Json, [&out](const QByteArray &b) { out += b; });
    ProgressPrinter term(ProgressPrinter::Mode::Terminal, [&screen](const QByteArray &b) { screen += b; });
    for (ProgressPrinter *p : {&json, &term}) {
        // With its own clock the printer measures speed from these steps, so the result does not
        // depend on how fast the test runs.
        p->setClock([&now] { return now; });
        const int job = p->job(QStringLiteral("7"), QStringLiteral("/in/long.mp4"));
        // 25 % a second: the clip's 120 s are encoded in 4 s.
        for (now = 0; now <= 3250; now += 250) {
            // Division drops the remainder: at 0 ms this gives 1, at 250 ms 1 + 6 = 7, and at the
            // last step, 3250 ms, 1 + 81 = 82.
            const int percent = int(1 + now / 40);
            // One percent of 120 s is 6/5 s. At 82 percent, 98 s are done and 22 s are left,
            // written 00:00:22; at 1 percent it is 119 s, written 00:01:59.
            const QString clipLeft = QStringLiteral("00:0%1:%2")
                                         .arg((120 - percent * 6 / 5) / 60)
                                         .arg((120 - percent * 6 / 5) % 60, 2, 10, QLatin1Char('0'));
            p->progress(job, QStringLiteral("/o/long.mp4"), percent, 30, clipLeft);
        }
    }
    const QList<QByteArray> lines = out.trimmed().split('\n');
    const QJsonObject first = QJsonDocument::fromJson(lines.first()).object();
    // A single report gives no rate to reckon with, so the field is left out rather than filled
    // with a guess.
    EXPECT_FALSE(first.contains("eta_s")) << "told before anything was measured";
    const QJsonObject last = QJsonDocument::fromJson(lines.last()).object();
    EXPECT_EQ(last.value("percent").toInt(), 82);
    EXPECT_EQ(last.value("remaining").toString(), QStringLiteral("00:00:22")); // the clip time
    ASSERT_TRUE(last.contains("eta_s")) << lines.last().toStdString();
    // At 82 percent, 18 remain, and at 25 percent a second that is about 0.7 s of waiting, told as
    // 1. The clip time in the same event says 22 s, so the two cannot be mixed up unnoticed.
    EXPECT_EQ(last.value("eta_s").toInt(), 1);
    // The terminal line's last redraw says the same wait.
    term.done(1, QStringLiteral("/o/long.mp4"));
    // The buffer holds every redraw since the start, so this finds the text in whichever of them
    // showed it.
    EXPECT_TRUE(screen.contains("about 0:01 left")) << screen.toStdString();
    // The clip's own time must not stand before "left", where it would be read as the wait.
    EXPECT_FALSE(screen.contains("00:00:22 left")) << screen.toStdString();
}
