// Recording on Wayland desktops through the desktop portal, against a private desktop: a session bus
// of its own with the real xdg-desktop-portal, real PipeWire and WirePlumber, a test ScreenCast
// backend in place of the desktop's dialog and a PipeWire source in place of the screen. The window
// is driven as a user would: Record, the desktop's answer, Stop.
#include "core/recorderrules.h"
#include "platform/settingsstore.h"
#include "platform/startupstate.h"
#include "portaldesktop.h"
#include "recorder/camform.h"
#include "recorder/capturesource.h"
#include "recorder/compressortable.h"
#include "recorder/pipewiresource.h"
#include "recorder/portalsession.h"
#include "recorder/topform.h"
#include "soundserver.h"
#include "testenv.h"
#include "xserver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>

#include <spa/param/video/raw.h>

#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace qm;
using namespace qmtest;
using namespace std::chrono_literals;

namespace
{

constexpr double kInterval = 0.040; // 25 fps, the window's first frame-rate entry after its default

void setCaptureSource(const QString &value)
{
    RegistryKey key;
    ASSERT_TRUE(
        key.open(Hive::CurrentUser, QString::fromLatin1(kQuillmoorKey), RegistryKey::Access::Full, true));
    key.writeText(QString::fromLatin1(kCaptureSourceValue), value);
}

// The recorder window on the private desktop's bus, with its messages collected.
struct Window {
    explicit Window(const QDBusConnection &bus)
    {
        setenv("TMPDIR", newDir(QStringLiteral("tmp")).chopped(1).toLocal8Bit().constData(), 1);
        initStartupState();
        setCaptureSource(QStringLiteral("portal"));
        form = std::make_unique<TCamForm>();
        form->setPortalBus(bus);
        form->setMessageSink([this](const QString &m) { messages << m; });
        form->fpsCombo()->setCurrentIndex(1);
        // Whatever an earlier window of this program saved.
        form->cursorCheck()->setChecked(false);
        form->audioCheck()->setChecked(false);
        form->timerCheck()->setChecked(false);
        before = outputs();
        QObject::connect(form->recording(), &ScreenRecording::started, [this] { clock.start(); });
        QObject::connect(form->recording(), &ScreenRecording::finished, [this](bool ok, const QString &) {
            finished = true;
            finishedOk = ok;
        });
    }
    bool waitStarted()
    {
        return waitFor([&] { return clock.isValid() || finished || !messages.isEmpty(); }, 30s);
    }
    // Presses Stop once the recording has run for ms, and waits until the file is closed.
    bool recordFor(qint64 ms)
    {
        if (!waitStarted() || !clock.isValid())
            return false;
        waitFor([&] { return clock.elapsed() >= ms || finished; }, std::chrono::milliseconds(ms + 30000));
        stoppedAtMs = clock.elapsed();
        form->btnStopClick();
        return waitFor([&] { return finished && !form->joining(); }, 30s);
    }
    QStringList outputs() const
    {
        return QDir(form->captureFolder()).entryList({QStringLiteral("*.avi")}, QDir::Files);
    }
    // Recordings that appeared since the window was made.
    QStringList newOutputs() const
    {
        QStringList now = outputs();
        for (const QString &f : before)
            now.removeAll(f);
        return now;
    }
    QStringList temporaries() const
    {
        return QDir(startupState().tempFolder)
            .entryList({QStringLiteral("Vid*"), QStringLiteral("Aud*")}, QDir::Files);
    }

    std::unique_ptr<TCamForm> form;
    QStringList before;
    QStringList messages;
    QElapsedTimer clock;
    qint64 stoppedAtMs = 0;
    bool finished = false;
    bool finishedOk = false;
};

class PortalRecording : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        desktop = new PortalDesktop;
        QString error;
        if (!desktop->start(PortalDesktop::Parts::Full, &error))
            startError = error;
    }
    static void TearDownTestSuite()
    {
        delete desktop;
        desktop = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        CompressorTable::shared().build();
        ASSERT_TRUE(waitFor([] { return CompressorTable::shared().isReady(); }, 30s));
        desktop->backend()->startAnswer = 0;
        desktop->backend()->selections.clear();
        desktop->backend()->starts = 0;
        storeRestoreToken(QString());
    }
    bool showScreen(TestScreen &screen, const TestScreen::Options &options)
    {
        QString error;
        if (!screen.start(options, &error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        desktop->backend()->node = screen.node();
        desktop->backend()->size = QSize(options.width, options.height);
        return true;
    }
    // The recorded picture at a second: the screen's colour, whatever byte order the screen used.
    static void expectScreenColour(const QString &path, double at, const TestScreen::Options &o)
    {
        const QByteArray rgb = decodeFrameRgb(path, at, o.width, o.height);
        ASSERT_EQ(rgb.size(), o.width * o.height * 3) << path.toStdString();
        const QColor c = pixelAt(rgb, o.width, o.width / 2, o.height / 2);
        EXPECT_NEAR(c.red(), o.red, 24);
        EXPECT_NEAR(c.green(), o.green, 24);
        EXPECT_NEAR(c.blue(), o.blue, 24);
    }

    static inline PortalDesktop *desktop = nullptr;
    static inline QString startError;
};

} // namespace

TEST(CaptureSourceChoice, SessionAndSettingDecide)
{
    struct Case {
        const char *setting;
        const char *waylandDisplay;
        const char *sessionType;
        CaptureSource expected;
    };
    const Case cases[] = {
        {"", "", "x11", CaptureSource::X11},
        {"", "", "", CaptureSource::X11},
        {"", "wayland-0", "", CaptureSource::Portal},
        {"auto", "", "Wayland", CaptureSource::Portal},
        {" X11 ", "wayland-0", "wayland", CaptureSource::X11},
        {"portal", "", "x11", CaptureSource::Portal},
        {"pipewire", "", "x11", CaptureSource::X11}, // unknown values read as auto
    };
    for (const Case &c : cases) {
        const std::map<QString, QString> env{
            {QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(c.waylandDisplay)},
            {QStringLiteral("XDG_SESSION_TYPE"), QString::fromLatin1(c.sessionType)}};
        const auto read = [&](const char *name) {
            const auto it = env.find(QString::fromLatin1(name));
            return it == env.end() ? QString() : it->second;
        };
        EXPECT_EQ(chooseCaptureSource(captureSourceFromText(QString::fromLatin1(c.setting)), read),
                  c.expected)
            << c.setting << " / " << c.waylandDisplay << " / " << c.sessionType;
    }
}

// Record, the desktop shares its screen, Stop after 3 s: a file as long as the recording within two
// frame intervals, at the screen's size, showing the screen's picture; the control window hides no
// region frame and says that the whole stream is recorded.
TEST_F(PortalRecording, RecordsTheSharedScreenInRealTime)
{
    TestScreen screen;
    TestScreen::Options o;
    ASSERT_TRUE(showScreen(screen, o));
    Window w(desktop->appBus());
    w.form->cursorCheck()->setChecked(true);
    w.form->btnRecordClick();
    ASSERT_TRUE(w.recordFor(3000)) << w.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(w.finishedOk);
    EXPECT_FALSE(w.form->topForm()->isVisible());
    EXPECT_TRUE(w.form->statusPanel(0).startsWith(QStringLiteral("Whole shared screen/window")));

    const QString path = w.form->outputPath();
    const Probe p = probe(path);
    ASSERT_TRUE(p.ok) << path.toStdString();
    EXPECT_EQ(p.width, o.width);
    EXPECT_EQ(p.height, o.height);
    EXPECT_NEAR(p.duration, w.stoppedAtMs / 1000.0, 2 * kInterval);
    EXPECT_GE(nonEmptyPackets(path), int(p.duration * 25 * 0.6));
    expectScreenColour(path, 1.5, o);

    // The cursor as "Include Cursor" said, the choice of monitor or window left to the desktop, and
    // permission asked to be kept.
    ASSERT_EQ(desktop->backend()->selections.size(), 1);
    const QVariantMap &asked = desktop->backend()->selections[0];
    EXPECT_EQ(asked.value(QStringLiteral("cursor_mode")).toUInt(), 2u);
    EXPECT_EQ(asked.value(QStringLiteral("types")).toUInt(), 3u);
    EXPECT_EQ(asked.value(QStringLiteral("persist_mode")).toUInt(), 2u);
}

// A desktop sends a picture only when the screen changes (here once a second, as RGBx): every
// position in between gets the last picture again, so the file is as long as the recording and
// nearly every position holds a picture.
TEST_F(PortalRecording, ScreenThatSendsOnlyChangesStillGivesRealLength)
{
    TestScreen screen;
    TestScreen::Options o;
    o.format = SPA_VIDEO_FORMAT_RGBx;
    o.intervalMs = 1000;
    o.red = 30, o.green = 170, o.blue = 220;
    ASSERT_TRUE(showScreen(screen, o));
    Window w(desktop->appBus());
    w.form->btnRecordClick();
    ASSERT_TRUE(w.recordFor(3000)) << w.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(w.finishedOk);
    const QString path = w.form->outputPath();
    const Probe p = probe(path);
    ASSERT_TRUE(p.ok);
    EXPECT_NEAR(p.duration, w.stoppedAtMs / 1000.0, 2 * kInterval);
    EXPECT_LE(screen.picturesSent(), 6);
    EXPECT_GE(nonEmptyPackets(path), int(p.duration * 25 * 0.6));
    expectScreenColour(path, 2.5, o);
    EXPECT_EQ(desktop->backend()->selections.value(0).value(QStringLiteral("cursor_mode")).toUInt(), 1u)
        << "no cursor unless asked for";
}

// The desktop's token is kept, and the next Record sends it: the desktop gets back what it chose the
// first time (and need not ask again).
TEST_F(PortalRecording, RestoreTokenIsStoredAndSentAgain)
{
    TestScreen screen;
    ASSERT_TRUE(showScreen(screen, {}));
    for (int round = 0; round < 2; ++round) {
        Window w(desktop->appBus());
        w.form->btnRecordClick();
        ASSERT_TRUE(w.recordFor(500)) << w.messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(storedRestoreToken().isEmpty()) << "round " << round;
    }
    ASSERT_EQ(desktop->backend()->selections.size(), 2);
    EXPECT_FALSE(desktop->backend()->selections[0].contains(QStringLiteral("restore_data")));
    EXPECT_EQ(desktop->backend()->selections[1].value(QStringLiteral("restore_data")).toString(),
              QStringLiteral("quillmoortest/1/monitor-1"));
}

// The user cancels the desktop's dialog, or the desktop fails: a message that says so, Record is
// available again, and no file, whole or half-written, is left.
TEST_F(PortalRecording, RefusalSaysSoAndLeavesNoFile)
{
    TestScreen screen;
    ASSERT_TRUE(showScreen(screen, {}));
    for (const uint answer : {1u, 2u}) {
        desktop->backend()->startAnswer = answer;
        Window w(desktop->appBus());
        w.form->btnRecordClick();
        ASSERT_TRUE(waitFor([&] { return !w.messages.isEmpty(); }, 30s)) << "answer " << answer;
        EXPECT_TRUE(w.messages[0].startsWith(QString::fromLatin1(kNotAllowed)))
            << w.messages[0].toStdString();
        if (answer == 1) {
            EXPECT_TRUE(w.messages[0].contains(QStringLiteral("cancelled")));
        }
        EXPECT_FALSE(w.form->busy());
        EXPECT_TRUE(w.form->recordButton()->isEnabled());
        // A screen reader hears the message the window shows, not the status before it.
        const QList<QLabel *> labels = w.form->findChildren<QLabel *>();
        const auto status = std::find_if(labels.begin(), labels.end(), [](const QLabel *l) {
            return l->accessibleName() == QLatin1String("Status");
        });
        ASSERT_NE(status, labels.end());
        EXPECT_EQ((*status)->accessibleDescription(), w.form->statusLabel());
        EXPECT_TRUE(w.form->statusLabel().startsWith(QString::fromLatin1(kNotAllowed)));
        EXPECT_TRUE(w.newOutputs().isEmpty()) << w.newOutputs().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(w.temporaries().isEmpty());
    }
}

// The shared window closes (its stream ends) while recording: the recording ends by itself, the
// window says what happened, and what was recorded is kept and plays.
TEST_F(PortalRecording, StreamThatEndsKeepsWhatWasRecorded)
{
    TestScreen screen;
    ASSERT_TRUE(showScreen(screen, {}));
    Window w(desktop->appBus());
    w.form->btnRecordClick();
    ASSERT_TRUE(w.waitStarted());
    ASSERT_TRUE(w.clock.isValid()) << w.messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(waitFor([&] { return w.clock.elapsed() >= 1500; }, 30s));
    screen.stop();
    ASSERT_TRUE(waitFor([&] { return w.finished && !w.form->busy(); }, 30s)) << "the recording did not end";
    EXPECT_FALSE(w.finishedOk);
    EXPECT_TRUE(w.form->statusLabel().contains(QStringLiteral("stopped sharing")))
        << w.form->statusLabel().toStdString();
    EXPECT_TRUE(w.form->recordButton()->isEnabled());
    const QString path = w.form->outputPath();
    const Probe p = probe(path);
    ASSERT_TRUE(p.ok) << path.toStdString();
    EXPECT_GE(p.duration, 1.2);
    EXPECT_GT(nonEmptyPackets(path), 20);
}

// Without the portal, or with a portal that has no screen-sharing backend for this desktop: Record
// says which, and nothing is recorded.
TEST(PortalMissing, RecordSaysWhatIsMissing)
{
    CompressorTable::shared().build();
    ASSERT_TRUE(waitFor([] { return CompressorTable::shared().isReady(); }, 30s));
    struct Case {
        PortalDesktop::Parts parts;
        const char *expected;
    };
    for (const Case &c : {Case{PortalDesktop::Parts::BusOnly, kNoPortal},
                          Case{PortalDesktop::Parts::PortalWithoutBackend, kNoScreenCast}}) {
        PortalDesktop desktop;
        QString error;
        ASSERT_TRUE(desktop.start(c.parts, &error)) << error.toStdString();
        Window w(desktop.appBus());
        w.form->btnRecordClick();
        ASSERT_TRUE(waitFor([&] { return !w.messages.isEmpty(); }, 30s));
        EXPECT_TRUE(w.messages[0].startsWith(QString::fromLatin1(c.expected))) << w.messages[0].toStdString();
        EXPECT_FALSE(w.form->busy());
        EXPECT_TRUE(w.form->recordButton()->isEnabled());
        EXPECT_TRUE(w.newOutputs().isEmpty());
    }
}
