/*
 * Makes clips with white pictures and beeps at regular marks, and measures files by running ffmpeg
 * over them and parsing its text output. Flash and beep times are read separately, on the time
 * stamps stored in the file, and then paired to give the offset between picture and sound. Two
 * further checks count decoding errors and compare two files picture by picture. The mark times,
 * the brightness limit and the silence limits fit the clip made here, so a change to the clip can
 * require a change to the measuring.
 */
#include "seamclips.h"

#include "testenv.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

namespace qmtest
{

namespace
{

QString seamNumber(double v)
{
    // Fixed notation keeps exponents out of the filter expressions; times finer than a millisecond
    // are rounded.
    return QString::number(v, 'f', 3);
}

// The lines of ffmpeg's merged output that match a pattern, their first capture as a number.
QList<double> capturedTimes(const QString &text, const QRegularExpression &pattern)
{
    QList<double> times;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext())
        times << it.next().captured(1).toDouble();
    return times;
}

} // namespace

bool makeMarkedClip(const QString &path, const MarkedClip &spec)
{
    const QString n = QString::number(spec.rate);
    // At 25 pictures a second, a first mark at 3 s and one every 6 s make pictures 75, 225, 375
    // white. Both times multiplied by the rate must be whole: 3.5 s would ask for picture 87.5,
    // and no picture would match.
    const QString first = seamNumber(spec.firstMark), every = seamNumber(spec.markEvery);
    // One white picture at each mark (counted in pictures, so it is exactly one) and a beep of
    // 40 ms from the same time, every sample computed from its own time.
    const QString video =
        QStringLiteral("testsrc2=size=320x240:rate=%1:duration=%2,drawbox=w=iw:h=ih:color=white:t=fill:"
                       "enable='gte(n,%3*%1)*eq(mod(n-%3*%1,%4*%1),0)'")
            .arg(n, seamNumber(spec.seconds), first, every);
    const QString sound = QStringLiteral("aevalsrc='if(gte(t,%1)*lt(mod(t-%1,%2),0.04),0.8*sin(2*PI*1000*t),0)':"
                                         "s=48000:d=%3")
                              .arg(first, every, seamNumber(spec.seconds));
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y"),           QStringLiteral("-f"),        QStringLiteral("lavfi"),
                     QStringLiteral("-i"),           video,                       QStringLiteral("-f"),
                     QStringLiteral("lavfi"),        QStringLiteral("-i"),        sound};
    // The codec options follow both inputs, so ffmpeg applies them to the output.
    args << spec.codecArgs << path;
    int code = -1;
    const QString out = runTool(QStringLiteral("ffmpeg"), args, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    return code == 0;
}

QList<double> storedFlashTimes(const QString &path)
{
    // Without -copyts ffmpeg would shift the file's start to 0 and hide a start offset. The
    // 1/90000 time base keeps the printed times fine enough to compare.
    const QString out = runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-copyts"), QStringLiteral("-i"),
         path, QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-vf"),
         QStringLiteral("settb=1/90000,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-"),
         QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    // "frame:12 pts:... pts_time:0.48" then "lavfi.signalstats.YAVG=..."
    static const QRegularExpression entry(QStringLiteral("pts_time:([-0-9.]+)\\s+lavfi\\.signalstats\\.YAVG=([0-9.]+)"));
    QList<double> times;
    QRegularExpressionMatchIterator it = entry.globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // White is 235 in limited-range 8-bit video, so 200 leaves room for coding loss.
        if (m.captured(2).toDouble() > 200)
            times << m.captured(1).toDouble();
    }
    return times;
}

QList<double> storedBeepTimes(const QString &path)
{
    // A 1 kHz sine crosses zero every half millisecond, far less than the 10 ms that count as
    // silence here, so a beep is not split. Its start is reported as the end of the silence before
    // it; a beep at the very start of the sound has none and is not listed.
    const QString out = runTool(QStringLiteral("ffmpeg"),
                                {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-copyts"),
                                 QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a:0"),
                                 QStringLiteral("-af"), QStringLiteral("silencedetect=n=-30dB:d=0.01"),
                                 QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    static const QRegularExpression ends(QStringLiteral("silence_end: ([-0-9.]+)"));
    static const QRegularExpression starts(QStringLiteral("silence_start: ([-0-9.]+)"));
    const QList<double> soundFrom = capturedTimes(out, ends);
    const QList<double> silenceFrom = capturedTimes(out, starts);
    // A beep is sound that silence follows soon; the end of the file closes the last silence too.
    QList<double> beeps;
    // Silence ending at 3.00 and starting again at 3.04 makes a beep at 3.00. The silence that the
    // end of the file closes has no later start and drops out. The break lists each start once.
    for (const double t : soundFrom)
        for (const double s : silenceFrom)
            if (s > t && s - t < 0.2) {
                beeps << t;
                break;
            }
    return beeps;
}

QList<double> flashAgainstBeep(const QString &path)
{
    const QList<double> beeps = storedBeepTimes(path);
    QList<double> offsets;
    for (const double f : storedFlashTimes(path)) {
        // Stays at 1e9 when the file has no beeps, far outside a plausible offset. With beeps at 3
        // and 9, a flash at 9.04 first gets 6.04, then 0.04.
        double best = 1e9;
        for (const double b : beeps)
            if (std::abs(f - b) < std::abs(best))
                best = f - b;
        offsets << best;
    }
    return offsets;
}

int decodeErrors(const QString &path)
{
    const QString out = runTool(QStringLiteral("ffmpeg"),
                                {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-v"),
                                 QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-f"),
                                 QStringLiteral("null"), QStringLiteral("-")});
    int errors = 0;
    // Messages about a file that cannot be opened count as well, so such a file does not pass as
    // free of errors.
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.contains(QLatin1String("[null @"))) // the null muxer's own notes on time stamps
            ++errors;
    return errors;
}

double lowestPsnr(const QString &a, const QString &b)
{
    int code = -1;
    // Each picture's time becomes its number, so frame rates and start times do not affect the
    // pairing, but one lost picture shifts every later pair and lowers the result. The psnr filter
    // needs both pictures to be the same size.
    const QString out =
        runTool(QStringLiteral("ffmpeg"),
                {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"), a,
                 QStringLiteral("-i"), b, QStringLiteral("-filter_complex"),
                 QStringLiteral("[0:v:0]settb=1,setpts=N[x];[1:v:0]settb=1,setpts=N[y];[x][y]psnr"), QStringLiteral("-f"),
                 QStringLiteral("null"), QStringLiteral("-")},
                &code);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("PSNR y:.* min:(inf|[0-9.]+)")).match(out);
    if (code != 0 || !m.hasMatch())
        return 0;
    // Identical pictures have an infinite PSNR; 100 keeps the result an ordinary number that
    // passes a lower limit.
    return m.captured(1) == QLatin1String("inf") ? 100.0 : m.captured(1).toDouble();
}

} // namespace qmtest
