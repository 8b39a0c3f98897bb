/*
 * Checks a joined MP3 by its decoded length and estimates its size beforehand. The caller runs the
 * decoding command and hands its progress lines to the parser, whose result is compared with the
 * inputs' sum. Nothing is stored between calls.
 */
#include "core/soundjoincheck.h"

#include <algorithm>
#include <cmath>

namespace qm::check
{

Command decodedLengthCommand(const QString &ffmpeg, const QString &path)
{
    Command c(ffmpeg, QStringLiteral("ffmpeg"));
    c.options(QStringLiteral(" -nostdin -hide_banner -v error "));
    c.arg(QStringLiteral("-i")).path(path);
    c.options(QStringLiteral(" -map 0:a:0 -f null - -progress pipe:1 -nostats "));
    return c;
}

double decodedSeconds(const QStringList &progressLines)
{
    qint64 micros = -1;
    bool ended = false;
    for (const QString &raw : progressLines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("out_time_us="))) {
            bool ok = false;
            // Microseconds; each readable value replaces the one before, and text that is no
            // number leaves it standing.
            const qint64 v = line.mid(12).toLongLong(&ok);
            if (ok)
                micros = v;
        } else if (line == QLatin1String("progress=end")) {
            ended = true;
        }
    }
    return ended && micros > 0 ? double(micros) / 1e6 : -1.0;
}

double frameSeconds(const mp3::JoinFormat &format)
{
    // Without a sampling rate, 44100 is assumed, about 0.026 s a frame.
    return format.sampleRate > 0 ? 1152.0 / double(format.sampleRate) : 1152.0 / 44100.0;
}

QString judgeJoinedSound(const QList<double> &inputSeconds, double joinedSeconds, double frame)
{
    if (joinedSeconds <= 0)
        return QStringLiteral("the joined file holds no sound that can be decoded");
    double sum = 0;
    for (const double s : inputSeconds) {
        if (s < 0)
            return {};
        sum += s;
    }
    // Three inputs have two seams, so at 44100 Hz about 0.053 s of difference passes.
    const int seams = std::max<int>(1, int(inputSeconds.size()) - 1);
    // A thousandth of a second more for the rounding of the decoder's clock.
    if (std::abs(joinedSeconds - sum) <= seams * frame + 0.001)
        return {};
    return QStringLiteral("the joined file holds %1 s of sound where its files hold %2 s")
        .arg(QString::number(joinedSeconds, 'f', 2), QString::number(sum, 'f', 2));
}

} // namespace qm::check

namespace qm::mp3
{

conv::OutputEstimate estimateMp3JoinBytes(const QList<Mp3Layout> &inputs, const JoinFormat &format)
{
    qint64 bytes = 0;
    bool known = false;
    for (const Mp3Layout &l : inputs) {
        if (!l.audio)
            continue;
        known = true;
        // An end before the start gives no sound, and the whole file size then counts as tags.
        const qint64 sound = std::max<qint64>(0, l.audioEnd - std::max<qint64>(0, l.firstFrame));
        const qint64 tags = l.size - sound;
        const int rate = l.sound.valid && l.sound.bitrate > 0 ? l.sound.bitrate : format.kbits;
        // 1000000 bytes of sound at 128 joined at 192 count as 1500000; sound at a higher rate is
        // not scaled down, which keeps the estimate high.
        bytes += tags + (rate < format.kbits ? qint64(double(sound) * format.kbits / rate) : sound);
    }
    if (!known)
        return {};
    return {bytes + bytes / 10, conv::OutputEstimate::From::SourceSize};
}

} // namespace qm::mp3
