/*
 * Gives tests their folders, fixtures, child processes and small sample media. External tools
 * mostly run through runTool, which blocks until the program ends or its time is up; runProbe adds
 * a cache for ffprobe on top, and probe turns that JSON into a plain struct. The clip and DVD
 * makers check that their result exists and record a test failure if not, while probe and the tool
 * runners leave the judgement to the caller.
 */
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qmtest {

// Must be set before newDir is called and must end in a slash, because folder names are appended
// to it directly.
QString scratchDirStorage;

QString scratchDir() { return scratchDirStorage; }

QString newDir(const QString &name)
{
    // The counter keeps folders apart when tests ask for the same name twice: "d1-tone/", then
    // "d2-tone/".
    static int counter = 0;
    QString dir = scratchDir() + QStringLiteral("d%1-").arg(++counter) + name + QLatin1Char('/');
    QDir().mkpath(dir);
    return dir;
}

QString binDir() { return QStringLiteral(QM_BIN_DIR "/"); }

QString fixturesDir() { return QStringLiteral(QM_FIXTURES_DIR "/"); }

QString readFixture(const QString &relativePath)
{
    QFile f(fixturesDir() + relativePath);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << relativePath.toStdString();
        return {};
    }
    return QString::fromUtf8(f.readAll());
}

QString writeScript(const QString &folder, const QString &name, const QByteArray &body)
{
    const QString path = folder + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/bin/sh\n" + body);
    // Closed before anyone runs it: Linux refuses to execute a file that is still open for
    // writing.
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QString runTool(const QString &program, const QStringList &args, int *exitCode, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Tools such as ffmpeg read keys from standard input; the null device gives them end of file
    // instead of the test's terminal.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        if (exitCode)
            *exitCode = -1;
        return QStringLiteral("cannot start ") + program;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    // A tool killed after the timeout did not exit normally, so it reports -1, the same as one
    // that never started. Whatever it printed is still returned.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

QString runProbe(const QStringList &args, int *exitCode)
{
    struct Kept {
        struct stat identity;
        QString output;
    };
    // The lock is held only around the table, not while ffprobe runs, so threads can probe in
    // parallel. Two of them may probe the same file at once; the later answer simply replaces the
    // earlier one.
    static QMutex mutex;
    static QHash<QString, Kept> kept;
    const QString path = args.value(args.size() - 1);
    struct stat st {
    };
    // When the last argument is not an existing file, ffprobe still runs but nothing is looked up
    // or kept.
    const bool known = !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0;
    // A null character cannot occur inside a program argument, so different argument lists never
    // join to the same key.
    const QString key = args.join(QChar(0));
    // Inode, device, size and modification time to the nanosecond together catch a file that was
    // rewritten or replaced under the same name.
    const auto same = [&st](const struct stat &k) {
        return k.st_ino == st.st_ino && k.st_dev == st.st_dev && k.st_size == st.st_size &&
               k.st_mtim.tv_sec == st.st_mtim.tv_sec && k.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
    };
    if (known) {
        QMutexLocker lock(&mutex);
        const auto it = kept.constFind(key);
        if (it != kept.constEnd() && same(it->identity)) {
            if (exitCode)
                *exitCode = 0;
            return it->output;
        }
    }
    int code = 0;
    const QString out = runTool(QStringLiteral("ffprobe"), args, &code);
    if (exitCode)
        *exitCode = code;
    // Failures are not kept, so a later call runs ffprobe again.
    if (known && code == 0) {
        // Kept only if the file did not change while ffprobe read it.
        struct stat after {
        };
        if (::stat(QFile::encodeName(path).constData(), &after) == 0 && same(after)) {
            QMutexLocker lock(&mutex);
            kept.insert(key, Kept{st, out});
        }
    }
    return out;
}

bool makeClip(const QString &path, const ClipSpec &spec)
{
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y")};
    const QString dur = QString::number(spec.seconds);
    if (spec.video)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc=size=%1:rate=%2:duration=%3").arg(spec.size).arg(spec.rate).arg(dur);
    if (spec.audio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(spec.sampleRate).arg(dur);
    if (spec.audio)
        args << QStringLiteral("-ac") << QString::number(spec.channels) << QStringLiteral("-b:a") << spec.audioBitrate;
    if (spec.video)
        args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    args << spec.extraArgs << path;
    int code = 0;
    const QString out = runTool(QStringLiteral("ffmpeg"), args, &code);
    if (code != 0 || !QFile::exists(path)) {
        ADD_FAILURE() << "ffmpeg could not make " << path.toStdString() << ": " << out.toStdString();
        return false;
    }
    return true;
}

bool makeDvd(const QString &dvd, const QList<int> &titleSeconds, const QString &size, const QString &videoBitrate)
{
    const QString work = newDir(QStringLiteral("dvd clips"));
    QStringList args{QStringLiteral("-o"), dvd};
    for (int t = 0; t < titleSeconds.size(); ++t) {
        const QString mpg = work + QStringLiteral("t%1.mpg").arg(t + 1);
        ClipSpec spec;
        spec.seconds = titleSeconds.at(t);
        spec.size = size;
        spec.sampleRate = 48000;
        // The pal-dvd target sets codecs and stream format in one go; the size and bitrate that
        // follow it override its defaults.
        spec.extraArgs = {QStringLiteral("-target"), QStringLiteral("pal-dvd"), QStringLiteral("-s"), size,
                          QStringLiteral("-b:v"), videoBitrate};
        if (!makeClip(mpg, spec))
            return false;
        args << QStringLiteral("-t") << mpg;
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // dvdauthor needs a video format when it writes the table of contents, and this variable
    // supplies it.
    env.insert(QStringLiteral("VIDEO_FORMAT"), QStringLiteral("PAL"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("dvdauthor"), args);
    p.waitForFinished(60000);
    // The first run writes the titles; this one, with -T, writes the disc's table of contents,
    // VIDEO_TS.IFO. The order matters because the table is built from the titles already there,
    // and its file is what the check below looks for.
    p.start(QStringLiteral("dvdauthor"), {QStringLiteral("-o"), dvd, QStringLiteral("-T")});
    p.waitForFinished(60000);
    if (!QFile::exists(dvd + QStringLiteral("VIDEO_TS/VIDEO_TS.IFO"))) {
        ADD_FAILURE() << "dvdauthor made no DVD: " << p.readAll().toStdString();
        return false;
    }
    return true;
}

Probe probe(const QString &path)
{
    Probe r;
    int code = 0;
    const QString out = runProbe({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                                  QStringLiteral("json"), QStringLiteral("-show_format"),
                                  QStringLiteral("-show_streams"), path},
                                 &code);
    if (code != 0)
        return r;
    const QJsonObject root = QJsonDocument::fromJson(out.toUtf8()).object();
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    r.format = format.value(QStringLiteral("format_name")).toString();
    r.duration = format.value(QStringLiteral("duration")).toString().toDouble();
    for (const QJsonValue &v : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = v.toObject();
        const QString type = s.value(QStringLiteral("codec_type")).toString();
        // Only the first stream of each type counts; the empty codec name shows that none has been
        // taken yet.
        if (type == QLatin1String("video") && r.videoCodec.isEmpty()) {
            r.videoCodec = s.value(QStringLiteral("codec_name")).toString();
            r.width = s.value(QStringLiteral("width")).toInt();
            r.height = s.value(QStringLiteral("height")).toInt();
        } else if (type == QLatin1String("audio") && r.audioCodec.isEmpty()) {
            r.audioCodec = s.value(QStringLiteral("codec_name")).toString();
        }
    }
    // A file can be ok without any stream recorded: a recognised format name is enough.
    r.ok = !r.format.isEmpty();
    return r;
}

bool waitFor(const std::function<bool()> &pred, std::chrono::milliseconds timeout)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        // One last look, since the condition may have come true between the test in the loop and
        // the clock reading.
        if (t.elapsed() > timeout.count())
            return pred();
        // Signals, timers and D-Bus calls of this thread are delivered here; a plain sleep would
        // keep the awaited event from ever arriving.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace qmtest
