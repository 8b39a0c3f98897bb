// The recording session on its own and as the recorder window's: with no window at all it records
// picture and sound and joins them; it refuses bad requests before anything starts (and closes the
// desktop's stream it was handed); and a window destroyed while its recording runs or joins leaves the
// session to complete the file by itself, then the session goes away.
#include "core/capturerules.h"
#include "core/pathrules.h"
#include "core/recorderrules.h"
#include "platform/startupstate.h"
#include "recorder/camform.h"
#include "recorder/compressortable.h"
#include "recorder/recordingsession.h"
#include "recorder/sizeform.h"
#include "recordingleftovers.h"
#include "soundserver.h"
#include "testenv.h"
#include "xserver.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using namespace qm;
using namespace qmtest;
using namespace std::chrono_literals;

namespace
{

QString defaultEncoder()
{
    CompressorTable &table = CompressorTable::shared();
    if (!table.isReady())
        table.build();
    if (!waitFor([&] { return table.isReady(); }, 30s) || table.defaultIndex() < 0)
        return QString();
    return table.entries()[table.defaultIndex()].shortName;
}

// What a viewer gets from a recording with sound: a picture stream and an MP3 stream as long as it.
void expectPictureAndSound(const QString &path, double seconds)
{
    const Probe p = probe(path);
    ASSERT_TRUE(p.ok) << path.toStdString();
    EXPECT_FALSE(p.videoCodec.isEmpty());
    EXPECT_EQ(p.audioCodec, QStringLiteral("mp3"));
    const double video = streamSeconds(path, QStringLiteral("v"));
    EXPECT_NEAR(video, seconds, 0.7);
    EXPECT_NEAR(streamSeconds(path, QStringLiteral("a")), video, 0.25);
    EXPECT_GT(soundLevelDb(path), -30.0);
}

class SessionRecording : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.ok()) << "Xvfb did not start";
        setenv("DISPLAY", x.display().toLocal8Bit().constData(), 1);
        setenv("TMPDIR", newDir(QStringLiteral("tmp")).chopped(1).toLocal8Bit().constData(), 1);
        initStartupState();
        window = std::make_unique<TestWindow>(x.display(), QRect(40, 40, 320, 240), QColor(0x30, 0x60, 0xa0),
                                              true);
        ASSERT_TRUE(window->ok());
        QString error;
        ASSERT_TRUE(sound.start(&error)) << error.toStdString();
        ASSERT_TRUE(sound.playTone(60));
        encoder = defaultEncoder();
        ASSERT_FALSE(encoder.isEmpty()) << "no compressor accepts a screen frame";
        takeRegionFromWindow(region, QRect(40, 40, 320, 240));
    }

    Xvfb x;
    SoundServer sound;
    std::unique_ptr<TestWindow> window;
    QString encoder;
    CaptureRegion region;
};

} // namespace

// No window at all: a request in, the states Recording -> Joining -> Idle out, and one AVI with every
// written picture and the sound; the temporary files are gone. A second start while it runs is refused.
TEST_F(SessionRecording, RecordsAndJoinsWithNoWindow)
{
    RecordingSession session;
    RecordingRequest r;
    r.region = region;
    r.fpsIndex = 1;
    r.encoderName = encoder;
    r.withSound = true;
    r.captureFolder = newDir(QStringLiteral("captures"));
    r.tempFolder = startupState().tempFolder;
    r.displayName = x.display();

    QList<SessionState> statesAtCaptureEnd;
    std::optional<RecordingOutcome> outcome;
    QObject::connect(&session, &RecordingSession::captureEnded, [&](bool ok) {
        EXPECT_TRUE(ok);
        statesAtCaptureEnd << session.state();
    });
    QObject::connect(&session, &RecordingSession::finished, [&](const RecordingOutcome &o) { outcome = o; });
    QStringList soundProblems;
    QObject::connect(&session, &RecordingSession::soundProblem,
                     [&](const QString &t) { soundProblems << t; });

    ASSERT_EQ(session.start(r), std::nullopt);
    EXPECT_EQ(session.state(), SessionState::Recording);
    EXPECT_EQ(session.start(r), std::optional<QString>(QStringLiteral("A recording is still running.")));
    const QString output = session.files().output;
    EXPECT_EQ(folderPart(output), r.captureFolder);
    ASSERT_TRUE(waitFor([&] { return session.snapshot().clock.recordedSeconds >= 2 || outcome; }, 30s));
    session.stop();
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }, 60s));

    EXPECT_EQ(statesAtCaptureEnd, QList<SessionState>{SessionState::Joining});
    EXPECT_EQ(session.state(), SessionState::Idle);
    EXPECT_TRUE(soundProblems.isEmpty()) << soundProblems.join(' ').toStdString();
    EXPECT_TRUE(outcome->ok);
    EXPECT_TRUE(outcome->withSound);
    EXPECT_EQ(outcome->output, output);
    EXPECT_EQ(outcome->resultText, outputResultText(output, QFileInfo(output).size()));
    expectPictureAndSound(output, 2.0);
    // Every picture the writer wrote is in the joined file.
    const SessionSnapshot snap = session.snapshot();
    EXPECT_GT(snap.counters.framesWritten, 20);
    EXPECT_EQ(nonEmptyPackets(output), snap.counters.framesWritten);
    EXPECT_TRUE(recordingLeftovers().isEmpty()) << recordingLeftovers().join(' ').toStdString();
}

// Two recordings started in the same second into one folder (two windows, two programs): each takes
// its output's name as it starts, so they never share a file, with sound (the join writes into the
// claimed name) or without (the writer does); both files hold their pictures.
TEST_F(SessionRecording, TwoRecordingsInOneSecondGetTwoFiles)
{
    RecordingRequest r;
    r.region = region;
    r.fpsIndex = 1;
    r.encoderName = encoder;
    r.captureFolder = newDir(QStringLiteral("samesecond"));
    r.tempFolder = startupState().tempFolder;
    r.displayName = x.display();
    r.now = QDateTime::currentDateTime();
    RecordingRequest silent = r;
    r.withSound = true;

    RecordingSession withSound, without;
    std::optional<RecordingOutcome> soundOutcome, silentOutcome;
    QObject::connect(&withSound, &RecordingSession::finished, [&](const RecordingOutcome &o) { soundOutcome = o; });
    QObject::connect(&without, &RecordingSession::finished, [&](const RecordingOutcome &o) { silentOutcome = o; });
    ASSERT_EQ(withSound.start(r), std::nullopt);
    ASSERT_EQ(without.start(silent), std::nullopt);
    const QString first = withSound.files().output, second = without.files().output;
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo(first).isFile()) << "the name was not taken while the recording runs";
    EXPECT_TRUE(QFileInfo(second).isFile());
    ASSERT_TRUE(waitFor([&] { return withSound.snapshot().clock.recordedSeconds >= 1 &&
                                     without.snapshot().clock.recordedSeconds >= 1; }, 30s));
    withSound.stop();
    without.stop();
    ASSERT_TRUE(waitFor([&] { return soundOutcome && silentOutcome; }, 60s));
    ASSERT_TRUE(soundOutcome->ok) << soundOutcome->resultText.toStdString();
    ASSERT_TRUE(silentOutcome->ok) << silentOutcome->resultText.toStdString();
    EXPECT_EQ(soundOutcome->output, first);
    EXPECT_EQ(silentOutcome->output, second);
    EXPECT_EQ(nonEmptyPackets(first), withSound.snapshot().counters.framesWritten);
    EXPECT_EQ(nonEmptyPackets(second), without.snapshot().counters.framesWritten);
    EXPECT_GT(nonEmptyPackets(second), 5);
    EXPECT_EQ(QDir(r.captureFolder).entryList(QDir::Files).size(), 2);
}

// Two recordings with sound started in the same second share the temp folder: each takes its
// temporary picture and sound files' names as it starts (before any is written), so neither writes
// into the other's, and both joined files hold their own pictures and sound.
TEST_F(SessionRecording, TwoRecordingsWithSoundInOneSecondKeepTheirOwnTemporaryFiles)
{
    RecordingRequest r;
    r.region = region;
    r.fpsIndex = 1;
    r.encoderName = encoder;
    r.withSound = true;
    r.tempFolder = newDir(QStringLiteral("sharedtemp"));
    r.displayName = x.display();
    r.now = QDateTime::currentDateTime();
    RecordingRequest other = r;
    r.captureFolder = newDir(QStringLiteral("first"));
    other.captureFolder = newDir(QStringLiteral("second"));

    RecordingSession one, two;
    std::optional<RecordingOutcome> firstOutcome, secondOutcome;
    QObject::connect(&one, &RecordingSession::finished, [&](const RecordingOutcome &o) { firstOutcome = o; });
    QObject::connect(&two, &RecordingSession::finished, [&](const RecordingOutcome &o) { secondOutcome = o; });
    ASSERT_EQ(one.start(r), std::nullopt);
    ASSERT_EQ(two.start(other), std::nullopt);
    const RecordingFiles a = one.files(), b = two.files();
    EXPECT_NE(a.tempVideo, b.tempVideo);
    EXPECT_NE(a.tempSound, b.tempSound);
    for (const QString &temp : {a.tempVideo, a.tempSound, b.tempVideo, b.tempSound})
        EXPECT_TRUE(QFileInfo(temp).isFile()) << temp.toStdString() << " was not taken at the start";
    ASSERT_TRUE(waitFor([&] { return one.snapshot().clock.recordedSeconds >= 2 &&
                                     two.snapshot().clock.recordedSeconds >= 2; }, 30s));
    one.stop();
    two.stop();
    ASSERT_TRUE(waitFor([&] { return firstOutcome && secondOutcome; }, 60s));
    ASSERT_TRUE(firstOutcome->ok) << firstOutcome->resultText.toStdString();
    ASSERT_TRUE(secondOutcome->ok) << secondOutcome->resultText.toStdString();
    EXPECT_EQ(nonEmptyPackets(firstOutcome->output), one.snapshot().counters.framesWritten);
    EXPECT_EQ(nonEmptyPackets(secondOutcome->output), two.snapshot().counters.framesWritten);
    expectPictureAndSound(firstOutcome->output, 2.0);
    expectPictureAndSound(secondOutcome->output, 2.0);
    EXPECT_TRUE(QDir(r.tempFolder).entryList(QDir::Files).isEmpty())
        << QDir(r.tempFolder).entryList(QDir::Files).join(' ').toStdString();
}

// The program ends while a session records with sound and nobody pressed Stop: before the program
// goes on, the recording is stopped, closed and joined.
TEST_F(SessionRecording, ProgramExitCompletesARunningRecording)
{
    RecordingSession session;
    RecordingRequest r;
    r.region = region;
    r.encoderName = encoder;
    r.withSound = true;
    r.captureFolder = newDir(QStringLiteral("captures"));
    r.tempFolder = startupState().tempFolder;
    r.displayName = x.display();
    std::optional<RecordingOutcome> outcome;
    QObject::connect(&session, &RecordingSession::finished, [&](const RecordingOutcome &o) { outcome = o; });
    ASSERT_EQ(session.start(r), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return session.snapshot().clock.recordedSeconds >= 2; }, 30s));
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_TRUE(session.isIdle());
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->ok) << outcome->resultText.toStdString();
    expectPictureAndSound(outcome->output, 2.0);
    EXPECT_TRUE(recordingLeftovers().isEmpty()) << recordingLeftovers().join(' ').toStdString();
}

// The window goes away while the session joins, and (a second time) while it still records: each
// time the session completes the file on its own and then deletes itself.
TEST_F(SessionRecording, WindowDestroyedWhileJoiningOrRecordingStillGivesTheWholeFile)
{
    TSizeForm sizeForm;
    const auto newWindow = [&] {
        auto form = std::make_unique<TCamForm>();
        form->setSizeForm(&sizeForm);
        form->setMessageSink([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
        form->audioCheck()->setChecked(true);
        return form;
    };
    struct Watch {
        QPointer<RecordingSession> session;
        QString output;
        std::optional<RecordingOutcome> outcome;
    };
    const auto watch = [](TCamForm &form) {
        auto w = std::make_shared<Watch>();
        w->session = form.session();
        w->output = form.outputPath();
        QObject::connect(w->session, &RecordingSession::finished,
                         [w](const RecordingOutcome &o) { w->outcome = o; });
        return w;
    };

    // Destroyed in the middle of the end: the picture file is closed and the join is about to run.
    std::unique_ptr<TCamForm> form = newWindow();
    form->BeginRecording(region);
    ASSERT_TRUE(form->busy());
    const std::shared_ptr<Watch> joining = watch(*form);
    ASSERT_TRUE(waitFor([&] { return form->recording()->clock().recordedSeconds >= 2; }, 30s));
    SessionState stateWhenDestroyed = SessionState::Idle;
    QObject::connect(joining->session, &RecordingSession::captureEnded, [&] {
        stateWhenDestroyed = joining->session->state();
        form.reset();
    });
    form->btnStopClick();
    ASSERT_TRUE(waitFor([&] { return joining->session.isNull(); }, 60s)) << "the session did not finish";
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(stateWhenDestroyed, SessionState::Joining);
    ASSERT_TRUE(joining->outcome);
    EXPECT_TRUE(joining->outcome->ok) << joining->outcome->resultText.toStdString();
    expectPictureAndSound(joining->output, 2.0);
    EXPECT_TRUE(recordingLeftovers().isEmpty()) << recordingLeftovers().join(' ').toStdString();

    // Destroyed while recording: the session stops as Stop would, joins, and goes.
    form = newWindow();
    form->BeginRecording(region);
    ASSERT_TRUE(form->busy());
    const std::shared_ptr<Watch> recording = watch(*form);
    EXPECT_NE(recording->output, joining->output);
    ASSERT_TRUE(waitFor([&] { return form->recording()->clock().recordedSeconds >= 2; }, 30s));
    form.reset();
    ASSERT_FALSE(recording->session.isNull()) << "the recording was not left to its session";
    ASSERT_TRUE(waitFor([&] { return recording->session.isNull(); }, 60s)) << "the session did not finish";
    ASSERT_TRUE(recording->outcome);
    EXPECT_TRUE(recording->outcome->ok) << recording->outcome->resultText.toStdString();
    expectPictureAndSound(recording->output, 2.0);
    EXPECT_TRUE(recordingLeftovers().isEmpty()) << recordingLeftovers().join(' ').toStdString();
}

// Requests that cannot run are refused with their reason before anything starts, and a stream the
// desktop handed over is closed even then (nothing else would close it).
TEST(RecordingSessionRequest, RefusalsSayWhyAndCloseTheHandedStream)
{
    RecordingRequest good;
    good.region.width = 320;
    good.region.height = 240;
    good.encoderName = QStringLiteral("mpeg4");
    good.captureFolder = newDir(QStringLiteral("captures"));
    good.tempFolder = newDir(QStringLiteral("tmp"));
    good.withSound = true;
    EXPECT_EQ(checkRecordingRequest(good), std::nullopt);

    struct Case {
        const char *what;
        std::function<void(RecordingRequest &)> change;
        QString reason;
    };
    const Case cases[] = {
        {"no compressor", [](RecordingRequest &r) { r.encoderName.clear(); }, noCompressorText()},
        {"empty region", [](RecordingRequest &r) { r.region.width = 0; },
         QStringLiteral("The capture region is empty: choose what to record first.")},
        {"portal without stream", [](RecordingRequest &r) { r.source = CaptureSource::Portal; },
         QStringLiteral("The desktop has not shared a screen or window to record.")},
        {"no capture folder", [](RecordingRequest &r) { r.captureFolder.clear(); },
         QStringLiteral("No folder was given for the recording.")},
        {"sound without temp folder", [](RecordingRequest &r) { r.tempFolder.clear(); },
         QStringLiteral("No folder was given for the recording.")},
    };
    for (const Case &c : cases) {
        RecordingRequest r = good;
        c.change(r);
        EXPECT_EQ(checkRecordingRequest(r), std::optional<QString>(c.reason)) << c.what;
    }

    // A portal request refused for another reason: its descriptor is closed, and no file was made.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    RecordingSession session;
    RecordingRequest portal = good;
    portal.source = CaptureSource::Portal;
    portal.pipeWireFd = pipeEnds[0];
    portal.encoderName.clear();
    EXPECT_EQ(session.start(portal), std::optional<QString>(noCompressorText()));
    EXPECT_EQ(fcntl(pipeEnds[0], F_GETFD), -1) << "the stream's descriptor was left open";
    ::close(pipeEnds[1]);
    EXPECT_TRUE(session.isIdle());
    EXPECT_TRUE(QDir(good.captureFolder).isEmpty());
}
