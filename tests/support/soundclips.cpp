#include "soundclips.h"

#include "testenv.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace qmtest
{

QString beepExpression(const QList<double> &beeps)
{
    QStringList parts;
    for (double at : beeps)
        parts << QStringLiteral("between(t\\,%1\\,%2)").arg(at, 0, 'f', 4).arg(at + 0.1, 0, 'f', 4);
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
    args << spec.codecArgs << path;
    int code = 0;
    const QString out = runTool(QStringLiteral("ffmpeg"), args, &code);
    EXPECT_EQ(code, 0) << qPrintable(out);
    return code == 0 && QFile::exists(path);
}

QList<double> beepTimes(const QString &path, int track)
{
    constexpr int kRate = 48000;
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("sound.raw"));
    // -copyts keeps the file's own times; first_pts=0 pads (or trims) the decoded sound to that
    // timeline, so sample n is heard at n / kRate seconds.
    int code = 0;
    const QString out = runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-copyts"), QStringLiteral("-i"), path,
         QStringLiteral("-map"), QStringLiteral("0:a:%1").arg(track), QStringLiteral("-af"),
         QStringLiteral("aresample=%1:async=1:first_pts=0").arg(kRate), QStringLiteral("-ac"), QStringLiteral("1"),
         QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-y"), raw},
        &code);
    EXPECT_EQ(code, 0) << qPrintable(out);
    QFile f(raw);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    const qint64 n = bytes.size() / 2;
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    QList<double> onsets;
    constexpr int kLoud = 32767 / 3;
    constexpr int kQuiet = 600;
    const qint64 quietNeeded = kRate / 20;
    qint64 quietRun = quietNeeded; // the start counts as silence
    for (qint64 i = 0; i < n; ++i) {
        const int v = std::abs(int(samples[i]));
        if (v >= kLoud && quietRun >= quietNeeded) {
            // The onset is where the beep's rise begins: step back over its first quarter wave.
            qint64 start = i;
            while (start > 0 && std::abs(int(samples[start - 1])) > kQuiet)
                --start;
            onsets << double(start) / kRate;
            quietRun = 0;
        }
        quietRun = v <= kQuiet ? quietRun + 1 : 0;
    }
    return onsets;
}

} // namespace qmtest
