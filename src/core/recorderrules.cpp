/*
 * Holds the rules of the screen recorder that need no window: file names, checks on stored
 * settings, window placement, the texts shown, the timer test and the offset between sound and
 * picture. The functions keep no state between calls, and whether a file name is taken is asked
 * through callbacks.
 */
#include "core/recorderrules.h"

#include "core/capturetiming.h"
#include "core/mp3wave.h"
#include "core/pathrules.h"
#include "core/sizetext.h"
#include "core/timerules.h"

#include <QLocale>

#include <cmath>

namespace qm
{

QString captureFolder(const QString &systemRoot)
{
    return withTrailingSlash(systemRoot) + QStringLiteral("zStore/z CaptureVideo/");
}

RecordingFiles recordingFiles(const QString &captureFolder, const QString &tempFolder, const QDateTime &now,
                              bool withSound, const std::function<bool(const QString &)> &taken,
                              const std::function<bool(const QString &)> &claim)
{
    RecordingFiles files;
    const QString output = withTrailingSlash(captureFolder) + shortStamp(now) + QStringLiteral(".avi");
    // With a claim callback the name is claimed as it is chosen; without one it is only looked up.
    // An empty result ends the naming here, so no temporary names are claimed for a recording that
    // has no output.
    files.output = claim ? claimNextFreeName(output, false, false, taken, claim)
                         : nextFreeName(output, false, false, taken);
    if (withSound && !files.output.isEmpty()) {
        const QString temp = withTrailingSlash(tempFolder);
        const auto name = [&](const QString &path) {
            return claim ? claimNextFreeName(path, false, false, taken, claim)
                         : nextFreeName(path, false, false, taken);
        };
        files.tempVideo = name(temp + QStringLiteral("Vid") + stamp(now) + QStringLiteral(".avi"));
        files.tempSound = name(temp + QStringLiteral("Aud") + stamp(now) + QStringLiteral(".mp3"));
    }
    return files;
}

// "clip.avi" gives "clip picture only.avi" and "clip sound only.wav". Each name is numbered
// separately, from " 2" up, so the two can end with different numbers. The search runs until taken
// returns false.
KeptFiles keptFileNames(const QString &output, const std::function<bool(const QString &)> &taken)
{
    QString base = output;
    if (base.endsWith(QStringLiteral(".avi"), Qt::CaseInsensitive))
        base.chop(4);
    // A name ending in digits would lose them to the numbering; the words after it keep them.
    auto freeName = [&](const QString &suffix, const QString &ext) {
        QString path = base + suffix + ext;
        for (int n = 2; taken(path); ++n)
            path = base + suffix + QStringLiteral(" %1").arg(n) + ext;
        return path;
    };
    return {freeName(QStringLiteral(" picture only"), QStringLiteral(".avi")),
            freeName(QStringLiteral(" sound only"), QStringLiteral(".wav"))};
}

// A stored index outside the list gives the default of CamSettings, not the nearest entry.
int validFpsIndex(int stored)
{
    return stored >= 0 && stored < kFpsEntries ? stored : CamSettings{}.fpsIndex;
}

int validQualityIndex(int stored)
{
    return stored >= 0 && stored < kQualityEntries ? stored : CamSettings{}.qualityIndex;
}

// Leaves 10 pixels to the right edge: a screen of 1920 and a window of 400 give 1510. A window
// wider than the screen gives a negative position.
int defaultCamLeft(int screenWidth, int windowWidth)
{
    return screenWidth - windowWidth - 10;
}

int defaultCamTop(int screenHeight, int windowHeight)
{
    return screenHeight - windowHeight - 70;
}

QString fpsEntryText(int index)
{
    // The order is part of the stored settings, which hold an index and not a rate: index 2 means
    // 30 fps.
    static const int rates[kFpsEntries] = {20, 25, 30, 40, 50, 60, 70, 80};
    if (index < 0 || index >= kFpsEntries)
        return QString();
    return QStringLiteral("Frame rate: %1fps").arg(rates[index]);
}

QString qualityEntryText(int index)
{
    if (index < 0 || index >= kQualityEntries)
        return QString();
    // Stored from 0 but shown from 1.
    return QStringLiteral("Video Quality = %1").arg(index + 1);
}

QString saveToText(const QString &folder)
{
    return QStringLiteral("Save to: ") + folder;
}

QString outputResultText(const QString &path, qint64 bytes)
{
    return path + QStringLiteral(" [") + sizeText(bytes) + QLatin1Char(']');
}

// Uses the fewest digits that read back as the same number, so 40.0 shows as "40".
QString recordMsText(double frameIntervalMs)
{
    return QStringLiteral("RecordMs =") +
           QString::number(frameIntervalMs, 'g', QLocale::FloatingPointShortest);
}

QString playbackFpsText(int rate)
{
    return QStringLiteral("PlaybackFPS =") + QString::number(rate);
}

QString qualityText(int value)
{
    return QStringLiteral("Quality =") + QString::number(value);
}

QString recordingCaption(qint64 seconds)
{
    return QStringLiteral("Rec ") + recordedTimeText(seconds);
}

QString pausedCaption(qint64 seconds)
{
    return QStringLiteral("Paused: ") + recordedTimeText(seconds);
}

QString missingCaptureText(const QString &path)
{
    return QStringLiteral("The requested file: ") + path +
           QStringLiteral(" either not exist or still being processed!");
}

QString noCompressorText()
{
    return QStringLiteral("Either no video compressor codecs installed or\r\n"
                          "You have not selected any video codec to work with.\r\n"
                          "Operation canceled.");
}

QString noSoundText(const QString &reason)
{
    return QStringLiteral("Recording without sound: ") + reason;
}

QString soundLostText(const QString &reason)
{
    return QStringLiteral("Sound stopped: ") + reason + QStringLiteral(" (the picture goes on)");
}

// The texts go in through a single arg call, so a "%1" inside a file name or reason is not taken
// for a placeholder, as it would be in a chain of calls.
QString joinKeptText(const QString &reason, const KeptFiles &kept)
{
    return QStringLiteral("Join failed (%1). Recording kept as %2 and %3")
        .arg(reason, kept.video, kept.sound);
}

QString joinKeptInTempText(const QString &reason, const QString &video, const QString &sound)
{
    return QStringLiteral("Join failed (%1). Recording left in %2 and %3").arg(reason, video, sound);
}

QString soundSetupHelpText()
{
    return QStringLiteral(
        "To record the sound your speakers play:\r\n"
        "Open the \"Recording\" tab of the sound settings while a recording runs and choose "
        "\"Monitor of ...\" (the monitor of your speakers or headphones) as its source.\r\n"
        "\r\n"
        "To record a microphone, choose the microphone there instead. You can also make the monitor "
        "or the microphone the default input (\"Input Devices\", \"Set as fallback\"): the recorder "
        "records from the default input.");
}

// A total of 0 means no limit. The test is "at least", so a check that misses the exact second
// still ends the recording.
bool timerReached(qint64 recordedSeconds, const CaptureTimer &timer)
{
    const qint64 target = timer.totalSeconds();
    return target > 0 && recordedSeconds >= target;
}

// Gives the distance from picture start to sound start in whole MP3 frames, positive when the
// sound starts later. The decoder delay moves the sound's zero point earlier. If a frame lasted 26
// ms, a gap of 60 ms would be 2.3 frames and give 2.
int soundShiftFrames(qint64 videoStartNs, qint64 soundStartNs, int decoderDelaySamples)
{
    // The decoded sound's first sample stands for this clock time.
    const double soundZeroNs = double(soundStartNs) - double(decoderDelaySamples) * 1e9 / kMp3SampleRate;
    const double frameNs = double(kMp3FrameSamples) * 1e9 / kMp3SampleRate;
    return int(std::lround((soundZeroNs - double(videoStartNs)) / frameNs));
}

} // namespace qm
