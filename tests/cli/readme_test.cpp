// The README's command-line examples, run as they stand: the code block under "From the command
// line" is read line by line ("#" lines are comments, "mkdir" makes folders, a "*" word is expanded
// as a shell would), every "quillmoor" line runs the built program in a folder of clips made like a
// phone's and a camera's, and what each one makes is judged by its pictures.
#include "mediacheck.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qmtest;

namespace
{

QStringList readmeExamples()
{
    QFile readme(fixturesDir() + QStringLiteral("../../README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype section = text.indexOf(QLatin1String("\n## From the command line\n"));
    const qsizetype open = text.indexOf(QLatin1String("\n```\n"), section);
    const qsizetype close = text.indexOf(QLatin1String("\n```\n"), open + 1);
    if (section < 0 || open < 0 || close < 0)
        return {};
    return text.mid(open + 5, close - open - 5).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The words of a line, with "dir/*.EXT" expanded to the matching files in name order.
QStringList wordsOf(const QString &line, const QString &folder)
{
    QStringList words;
    for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!word.contains(QLatin1Char('*'))) {
            words << word;
            continue;
        }
        const qsizetype slash = word.lastIndexOf(QLatin1Char('/'));
        const QString dir = slash < 0 ? QString() : word.left(slash + 1);
        const QStringList found =
            QDir(folder + dir).entryList({word.mid(slash + 1)}, QDir::Files, QDir::Name);
        for (const QString &name : found)
            words << dir + name;
    }
    return words;
}

} // namespace

TEST(Readme, CommandLineExamplesRunAsWritten)
{
    const QStringList lines = readmeExamples();
    ASSERT_FALSE(lines.isEmpty()) << "no example block under \"From the command line\" in README.md";

    const QString folder = newDir(QStringLiteral("readme"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("phone")));
    CameraClip phone; // H.264 with B-frames and a key frame every 2 s, as phones write them
    phone.seconds = 4;
    phone.rate = 30;
    ASSERT_TRUE(makeCameraClip(folder + QStringLiteral("phone/IMG_0001.MOV"), phone));
    ASSERT_TRUE(makeCameraClip(folder + QStringLiteral("phone/IMG_0002.MOV"), phone));
    CameraClip talk;
    talk.seconds = 20;
    ASSERT_TRUE(makeCameraClip(folder + QStringLiteral("talk.mp4"), talk));
    CameraClip day;
    day.seconds = 6;
    ASSERT_TRUE(makeCameraClip(folder + QStringLiteral("day1.mp4"), day));
    ASSERT_TRUE(makeCameraClip(folder + QStringLiteral("day2.mp4"), day));

    int commands = 0;
    QString jsonOutput;
    for (const QString &line : lines) {
        SCOPED_TRACE(line.toStdString());
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList words = wordsOf(line, folder);
        ASSERT_FALSE(words.isEmpty());
        if (words.first() == QLatin1String("mkdir")) {
            for (const QString &dir : words.mid(1))
                ASSERT_TRUE(QDir(folder).mkpath(dir));
            continue;
        }
        ASSERT_EQ(words.first(), QStringLiteral("quillmoor")) << "an example that is not a quillmoor command";
        QProcess program;
        program.setWorkingDirectory(folder);
        program.start(binDir() + QStringLiteral("quillmoor"), words.mid(1));
        ASSERT_TRUE(program.waitForFinished(180000));
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        EXPECT_EQ(program.exitCode(), 0) << out.toStdString() << program.readAllStandardError().toStdString();
        if (words.contains(QStringLiteral("--json")))
            jsonOutput = out;
        ++commands;
    }
    EXPECT_EQ(commands, 5);

    // What each example promises, by the pictures a viewer gets.
    for (const char *name : {"IMG_0001", "IMG_0002"})
        EXPECT_EQ(countPictures(folder + QStringLiteral("converted/%1-Convert.mp4").arg(QLatin1String(name))),
                  120)
            << name;
    const int cut = countPictures(folder + QStringLiteral("talk-Partial.mp4"));
    EXPECT_GE(cut, 250); // 10 s at 25 a second, from the key frame at or before 0:05
    EXPECT_LE(cut, 275);
    int parts = 0;
    for (int i = 1; i <= 3; ++i)
        parts += countPictures(folder + QStringLiteral("talk.0%1.mp4").arg(i));
    EXPECT_EQ(parts, 500);
    EXPECT_EQ(countPictures(folder + QStringLiteral("both-days.mp4")), 300);
    EXPECT_EQ(countPictures(folder + QStringLiteral("talk-Convert.mkv")), 500);

    // The JSON example: one object a line, ending with the job done.
    const QStringList events = jsonOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(events.isEmpty());
    for (const QString &event : events)
        EXPECT_TRUE(QJsonDocument::fromJson(event.toUtf8()).isObject()) << event.toStdString();
    const QJsonObject last = QJsonDocument::fromJson(events.last().toUtf8()).object();
    EXPECT_EQ(last.value(QLatin1String("event")).toString(), QStringLiteral("done"));
    EXPECT_TRUE(last.value(QLatin1String("output")).toString().endsWith(QLatin1String("/talk-Convert.mkv")));
}
