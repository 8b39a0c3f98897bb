/*
 * Makes test media with marks at known times through ffmpeg, and measures where those marks end up
 * in a finished file. One beep expression feeds both generators, so a clip's flashes and beeps
 * begin at the same times. For measuring, sound is decoded to raw 16-bit samples and pictures to
 * one average brightness each. Both onset lists have the file's own start subtracted, so they can
 * be compared with each other directly.
 */
#include "soundclips.h"

#include "testenv.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace qmtest
{

// Each beep becomes a between() term that is 1 inside its 0.1 s and 0 outside, and their sum gates
// a steady tone. Overlapping beeps add up, so the tone is twice as loud where two meet. The
// backslashes keep the commas from ending the filter when ffmpeg parses the lavfi graph.
QString beepExpression(const QList<double> &beeps)
{
    QStringList parts;
    for (double at : beeps)
        parts << QStringLiteral("between(t\\,%1\\,%2)").arg(at, 0, 'f', 4).arg(at + 0.1, 0, 'f', 4);
    // Without beeps the gate is a plain 0, since empty parentheses would not parse.
    const QString gate = parts.isEmpty() ? QStringLiteral("0") : parts.join(QLatin1Char('+'));
    return QStringLiteral("0.8*sin(2*PI*1000*t)*(") + gate + QLatin1Char(')');
}

bool makeBeepSound(const QString &path, const BeepSound &spec)
{
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("aevalsrc=%1:s=%2:d=%3")
                         .arg(beepExpression(spec.beeps))
                         .arg(spec.rate)
                         .arg(spec.seconds, 0, 'f', 3),
                     QStringLiteral("-ac"), QString::number(spec.channels)};
    // The encoder arguments stand between the input and the path because ffmpeg applies options to
    // the next file named.
    args << spec.codecArgs << path;
    int code = 0;
    const QString out = runTool(QStringLiteral("ffmpeg"), args, &code);
    EXPECT_EQ(code, 0) << qPrintable(out);
    return code == 0 && QFile::exists(path);
}

namespace
{

// The file's own start (the earliest stream's), which players begin at.
double fileStartSeconds(const QString &path)
{
    const QString out = runTool(QStringLiteral("ffprobe"),
                                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                 QStringLiteral("format=start_time"), QStringLiteral("-of"),
                                 QStringLiteral("csv=p=0"), path});
    bool ok = false;
    // A container without a start time prints N/A, which does not parse and counts as 0.
    const double start = out.trimmed().toDouble(&ok);
    return ok ? start : 0.0;
}

} // namespace

bool makeFlashClip(const QString &path, const FlashClip &spec)
{
    QStringList flashes;
    // At 25 pictures a second they are 0.04 s apart, so a window of 0.039 s holds one: mark 1.0
    // covers 1.000 to 1.039, with the picture at 1.00 but not the one at 1.04.
    for (double at : spec.marks)
        flashes << QStringLiteral("between(t,%1,%2)").arg(at, 0, 'f', 4).arg(at + 0.039, 0, 'f', 4);
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=0x202020:s=320x240:r=25:d=%1,drawbox=c=white:t=fill:enable='%2'")
                         .arg(spec.seconds, 0, 'f', 3)
                         .arg(flashes.join(QLatin1Char('+')))};
    for (int t = 0; t < spec.tracks; ++t)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("aevalsrc=%1:s=48000:d=%2").arg(beepExpression(spec.marks)).arg(spec.seconds, 0, 'f', 3);
    args << QStringLiteral("-map") << QStringLiteral("0:v");
    // Input 0 is the picture, so sound track t comes from input t + 1. Without the maps ffmpeg
    // would keep only one sound track.
    for (int t = 0; t < spec.tracks; ++t)
        args << QStringLiteral("-map") << QStringLiteral("%1:a").arg(t + 1);
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
         << QStringLiteral("ultrafast") << QStringLiteral("-bf") << QStringLiteral("2") << QStringLiteral("-g")
         << QStringLiteral("50") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-ac")
         << QStringLiteral("2") << spec.audioArgs << path;
    int code = 0;
    const QString out = runTool(QStringLiteral("ffmpeg"), args, &code);
    EXPECT_EQ(code, 0) << qPrintable(out);
    return code == 0 && QFile::exists(path);
}

QList<double> flashTimes(const QString &path)
{
    // Without -copyts ffmpeg would move the input's start to zero, and subtracting the start below
    // would count it twice.
    const QString out = runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-copyts"), QStringLiteral("-i"), path,
         QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-vf"),
         QStringLiteral("signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-"), QStringLiteral("-f"),
         QStringLiteral("null"), QStringLiteral("-")});
    const double start = fileStartSeconds(path);
    QList<double> flashes;
    double at = 0;
    bool bright = false;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("frame:"))) {
            at = line.section(QStringLiteral("pts_time:"), 1).trimmed().toDouble();
        } else if (line.contains(QLatin1String("YAVG="))) {
            // The 0x202020 background stays well below 128 and the white fill well above it. A run
            // of bright pictures gives one flash, at its first picture.
            const bool now = line.section(QLatin1Char('='), 1).toDouble() > 128;
            if (now && !bright)
                flashes << at - start;
            bright = now;
        }
    }
    return flashes;
}

namespace
{

constexpr int kDecodeRate = 48000;

// The decoded sound of a track as 16-bit mono samples at kDecodeRate. onTimeline: sample n is
// heard at n / kDecodeRate on the file's own timeline (-copyts keeps its times, first_pts=0 pads
// or trims the decoded sound to them); otherwise the samples as decoded, from the first.
QByteArray decodedSound(const QString &path, int track, bool onTimeline)
{
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("sound.raw"));
    QStringList args{QStringLiteral("-v"), QStringLiteral("error")};
    if (onTimeline)
        args << QStringLiteral("-copyts");
    args << QStringLiteral("-i") << path << QStringLiteral("-map") << QStringLiteral("0:a:%1").arg(track)
         << QStringLiteral("-af")
         << (onTimeline ? QStringLiteral("aresample=%1:async=1:first_pts=0").arg(kDecodeRate)
                        : QStringLiteral("aresample=%1").arg(kDecodeRate))
         << QStringLiteral("-ac") << QStringLiteral("1") << QStringLiteral("-f") << QStringLiteral("s16le")
         << QStringLiteral("-y") << raw;
    int code = 0;
    const QString out = runTool(QStringLiteral("ffmpeg"), args, &code);
    EXPECT_EQ(code, 0) << qPrintable(out);
    QFile f(raw);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

double heardSeconds(const QString &path)
{
    // Two bytes make a mono sample: 96000 bytes are 48000 samples, or 1 s. A failed decode gives
    // 0.
    return double(decodedSound(path, 0, false).size() / 2) / kDecodeRate;
}

QList<double> beepTimes(const QString &path, int track)
{
    constexpr int kRate = kDecodeRate;
    const QByteArray bytes = decodedSound(path, track, true);
    const qint64 n = bytes.size() / 2;
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    QList<double> onsets;
    // A clean beep peaks near 26214 and takes 48 samples a cycle. From its zero crossing it reads
    // 0, 3421, 6784, 10031, so the fourth sample is the first loud one and the walk back ends on
    // the second, about 0.02 ms after the true onset.
    constexpr int kLoud = 32767 / 4;
    constexpr int kQuiet = 600;
    const qint64 quietNeeded = kRate / 20;
    const double fileStart = fileStartSeconds(path);
    // With 2400 samples of quiet needed, a loud sample 0 is 2401 away from this value and counts
    // as an onset.
    qint64 lastLoud = -quietNeeded - 1; // the start counts as silence
    for (qint64 i = 0; i < n; ++i) {
        const int v = std::abs(int(samples[i]));
        if (v < kLoud)
            continue;
        if (i - lastLoud > quietNeeded) {
            // The onset is where the beep's rise begins: step back over its first quarter wave.
            qint64 start = i;
            while (start > 0 && std::abs(int(samples[start - 1])) > kQuiet)
                --start;
            onsets << double(start) / kRate - fileStart;
        }
        // Moved on by every loud sample, so the quiet is measured from the end of the last beep
        // and not from its onset.
        lastLoud = i;
    }
    return onsets;
}

} // namespace qmtest
