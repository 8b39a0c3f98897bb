// How quickly the converter window answers while its preview player plays a 720p clip: another
// thread asks the window for accessible texts (as a screen reader does) 50 times, each answered on
// the main thread, and the longest answer is printed (goal: under 5 ms), beside the same figure
// while the player is paused.
//
//   build/bench/bench_player [seconds of clip]

#include "platform/mpvplayer.h"
#include "platform/startupstate.h"
#include "window/convertform.h"
#include "window/playerpanel.h"
#include "window/sourcelistview.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <thread>

using namespace qm;

namespace
{

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// One query as an assistive tool makes it: the window's name, the focused control's and the
// position label's text, read through the accessibility interfaces on the main thread.
QString askTexts(TConvertForm &form)
{
    QString text;
    for (QObject *o : {static_cast<QObject *>(&form), static_cast<QObject *>(form.ui().lblViewName),
                       static_cast<QObject *>(form.player().controls().lblShowTime)}) {
        if (QAccessibleInterface *i = QAccessible::queryAccessibleInterface(o))
            text += i->text(QAccessible::Name) + i->text(QAccessible::Value);
    }
    return text;
}

// The longest of 50 answers (ms), asked from another thread while the main thread runs its loop.
double longestAnswer(TConvertForm &form)
{
    QEventLoop loop;
    double longest = 0;
    std::thread asker([&] {
        for (int i = 0; i < 50; ++i) {
            QElapsedTimer t;
            t.start();
            QMetaObject::invokeMethod(
                &form, [&form] { askTexts(form); }, Qt::BlockingQueuedConnection);
            longest = std::max(longest, t.nsecsElapsed() / 1e6);
            std::this_thread::sleep_for(std::chrono::milliseconds(17));
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    asker.join();
    return longest;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    const QString root = home.path() + QLatin1Char('/');
    for (const char *name : {"QUILLMOOR_ROOT", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        QDir().mkpath(root + QLatin1String(name));
        qputenv(name, (root + QLatin1String(name)).toUtf8());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QUILLMOOR_SYSTEM_FOLDER"))
        qputenv("QUILLMOOR_SYSTEM_FOLDER", QByteArray(QM_BIN_DIR "/tools/"));
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, QString::fromLocal8Bit(argv[1]).toInt()) : 20;

    const QString src = root + QStringLiteral("clips/");
    QDir().mkpath(src);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("testsrc2=size=1280x720:rate=30:duration=%1").arg(seconds), "-c:v",
                  "libx264", "-preset", "veryfast", "-g", "60", "-pix_fmt", "yuv420p",
                  src + QStringLiteral("clip.mp4")});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }

    initStartupState();
    TConvertForm form;
    form.resize(1366, 768);
    form.show();
    waitFor([&] { return form.startupDone(); }, 10000);
    form.setBrowseSink([src](const QString &) { return src; });
    form.ui().btnInputFolder->click();
    if (!waitFor([&] { return form.ui().LvInput->topLevelItemCount() > 0; }, 30000)) {
        std::fprintf(stderr, "the clip was not listed\n");
        return 1;
    }
    form.ui().LvInput->setCurrentItem(form.ui().LvInput->topLevelItem(0));
    form.LvInputMouseUp();
    PlayerPanel &panel = form.player();
    panel.controls().BtnPlay->click();
    if (!waitFor([&] { return panel.player().position() > 1.0; }, 30000)) {
        std::fprintf(stderr, "the clip does not play: %s\n", qPrintable(form.ui().lblViewName->text()));
        return 1;
    }
    const double playing = longestAnswer(form);
    const bool stillPlaying = panel.state() == PlayerPanel::State::Playing;
    panel.controls().BtnPause->click();
    const double paused = longestAnswer(form);
    panel.stop();

    std::printf("1280x720 clip, 50 accessible-text queries from another thread\n");
    std::printf("longest answer while paused: %.2f ms\n", paused);
    if (!stillPlaying)
        std::printf("(the clip ended before the queries did: make it longer)\n");
    std::printf("player_a11y_longest_ms: %.2f (goal <= 5) %s\n", playing,
                playing <= 5.0 && stillPlaying ? "met" : "NOT MET");
    return 0;
}
