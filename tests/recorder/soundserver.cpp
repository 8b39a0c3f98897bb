/*
 * Runs a PulseAudio process and a tone player for the recorder tests, and measures the media files
 * they produce. start() has to succeed before playTone(), because pacat plays into the server that
 * start() brings up. Both child processes are QProcess members, and the destructor ends the player
 * before the server. The free functions need no server: they parse the output of ffmpeg or
 * ffprobe, or read AVI header bytes directly.
 */
#include "soundserver.h"

#include "testenv.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cstdlib>

namespace qmtest
{

SoundServer::~SoundServer()
{
    stopTone();
    kill();
}

bool SoundServer::start(QString *error)
{
    // The tests' runtime folder is private to the test; a server set elsewhere is not ours.
    unsetenv("PULSE_SERVER");
    // PULSE_SINK and PULSE_SOURCE would override the default devices with names this server may
    // not have.
    unsetenv("PULSE_SINK");
    unsetenv("PULSE_SOURCE");
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    // -n skips the default startup script, so just the modules named here load. --daemonize=no
    // keeps the server as our direct child, which state() and kill() depend on, and an idle time
    // of -1 stops it from exiting while no client is connected.
    m_server->start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                     QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                     QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                     QStringLiteral("module-null-sink"), QStringLiteral("-L"),
                     QStringLiteral("module-native-protocol-unix"), QStringLiteral("-L"),
                     QStringLiteral("module-always-sink")});
    if (!m_server->waitForStarted(10000)) {
        *error = QStringLiteral("pulseaudio does not start");
        return false;
    }
    const bool up = waitFor(
        [&] {
            // A dead server ends the wait early instead of using up the 20 s, so true here does
            // not yet mean success; the state is tested again below.
            if (m_server->state() != QProcess::Running)
                return true;
            if (!QFile::exists(runtime + QStringLiteral("/pulse/native")))
                return false;
            int code = -1;
            runTool(QStringLiteral("pactl"), {QStringLiteral("info")}, &code, 5000);
            return code == 0;
        },
        std::chrono::seconds(20));
    if (!up || m_server->state() != QProcess::Running) {
        *error = QString::fromLocal8Bit(m_server->readAll());
        return false;
    }
    return true;
}

// Waits up to 5 s for the process to end. m_server is kept, so running() then reports false;
// without a started server this does nothing.
void SoundServer::kill()
{
    if (m_server && m_server->state() != QProcess::NotRunning) {
        m_server->kill();
        m_server->waitForFinished(5000);
    }
}

bool SoundServer::running() const
{
    return m_server && m_server->state() == QProcess::Running;
}

bool SoundServer::playTone(double seconds, int frequency)
{
    stopTone();
    // Raw PCM played with a short latency: a playback stream with a small buffer makes the null sink
    // render in small blocks, so its monitor delivers sound as it plays (idle, it renders 2 s at once).
    const QString raw = newDir(QStringLiteral("tone")) + QStringLiteral("tone.raw");
    int code = -1;
    // Raw samples carry no header, so the rate, channels and format given to pacat below must
    // match these. Ten seconds make 48000 * 2 channels * 2 bytes * 10 = 1920000 bytes.
    runTool(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"),
             QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2").arg(frequency).arg(seconds),
             QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-f"), QStringLiteral("s16le"), raw},
            &code);
    if (code != 0)
        return false;
    m_tone = std::make_unique<QProcess>();
    m_tone->setProcessChannelMode(QProcess::MergedChannels);
    m_tone->setStandardInputFile(QProcess::nullDevice());
    m_tone->start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--latency-msec=20"),
                                            QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                                            QStringLiteral("--format=s16le"), raw});
    if (!m_tone->waitForStarted(10000))
        return false;
    // An idle null sink renders 2 s at a time; the tone's short latency takes hold after the block
    // in progress. Wait until the sink renders in small blocks (its latency drops).
    return waitFor(
        [] {
            const QString sinks =
                runTool(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sinks")});
            // Takes the first latency listed, in microseconds: 2000000 (a 2 s block) keeps
            // waiting, 20000 passes the 100 ms limit.
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("Latency: (\\d+) usec")).match(sinks);
            return m.hasMatch() && m.captured(1).toLongLong() < 100000;
        },
        std::chrono::seconds(10));
}

void SoundServer::stopTone()
{
    if (m_tone && m_tone->state() != QProcess::NotRunning) {
        m_tone->kill();
        m_tone->waitForFinished(5000);
    }
    // Leaves no player behind, so playTone() can call this first even when nothing has played yet.
    m_tone.reset();
}

double soundLevelDb(const QString &path, double startSec, double seconds)
{
    const QString out = runTool(QStringLiteral("ffmpeg"),
                                {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                                 QStringLiteral("-ss"), QString::number(startSec), QStringLiteral("-t"),
                                 QString::number(seconds), QStringLiteral("-i"), path, QStringLiteral("-vn"),
                                 QStringLiteral("-af"), QStringLiteral("astats=measure_perchannel=none"),
                                 QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    // The lazy match takes the first RMS level after the "Overall" heading.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Overall[\\s\\S]*?RMS level dB: (\\S+)")).match(out);
    if (!m.hasMatch())
        return 1000;
    const QString v = m.captured(1);
    // Digital silence is reported as -inf; -200 keeps the result finite and below real levels.
    return v.contains(QLatin1String("inf")) ? -200 : v.toDouble();
}

double streamSeconds(const QString &path, const QString &type)
{
    const QString out =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 type + QStringLiteral(":0"), QStringLiteral("-show_entries"),
                 QStringLiteral("packet=pts_time,duration_time"), QStringLiteral("-of"),
                 QStringLiteral("csv=p=0"), path});
    double end = 0;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Each line holds a packet's start and duration: "1.176000,0.024000" ends at 1.2. The
        // largest end is kept because video packets can be stored in decoding order, where the
        // last one need not end last. Without packets the result is 0.
        const QStringList f = line.split(QLatin1Char(','));
        if (f.size() >= 2)
            end = std::max(end, f[0].toDouble() + f[1].toDouble());
    }
    return end;
}

double headerSeconds(const QString &path, const QString &type)
{
    const QString out =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 type + QStringLiteral(":0"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path})
            .trimmed();
    // "N/A" or empty output fails to parse and gives -1, which keeps it apart from a real duration
    // of 0.
    bool ok = false;
    const double seconds = out.toDouble(&ok);
    return ok ? seconds : -1;
}

AviSoundHeader aviSoundHeader(const QString &path)
{
    AviSoundHeader h;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return h;
    const QByteArray head = f.read(64 * 1024); // the header list comes first
    // Little-endian read; the quint8 casts prevent sign extension. Bytes 80 BB 00 00 give 0xBB80 =
    // 48000.
    const auto u32 = [&](qsizetype at) {
        return quint32(quint8(head[at])) | quint32(quint8(head[at + 1])) << 8 |
               quint32(quint8(head[at + 2])) << 16 | quint32(quint8(head[at + 3])) << 24;
    };
    // Each hit is a chunk name followed by a 4-byte size, so the fields start at at + 8. The
    // furthest read, sampleSize, ends at at + 8 + 44 + 4 = at + 56, which is the bound tested
    // here. Video headers are passed over until one of type "auds" is found.
    for (qsizetype at = head.indexOf("strh"); at >= 0 && at + 56 <= head.size();
         at = head.indexOf("strh", at + 4)) {
        const qsizetype data = at + 8;
        if (head.mid(data, 4) != "auds")
            continue;
        h.found = true;
        h.scale = u32(data + 20);
        h.rate = u32(data + 24);
        h.length = u32(data + 32);
        h.sampleSize = u32(data + 44);
        break;
    }
    return h;
}

} // namespace qmtest
