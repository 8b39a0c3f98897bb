#pragma once
// Sound with markers: short 1 kHz beeps at known times, and where a file's beeps are heard.
//
// Sync and drift are judged by ear's position, not by headers: the beep's onset measured in the
// decoded sound on the file's own timeline (a track that starts late is heard late).

#include <QList>
#include <QString>
#include <QStringList>

namespace qmtest
{

struct BeepSound {
    double seconds = 6.0;
    QList<double> beeps = {1.0}; // onsets; each beep lasts 0.1 s
    int rate = 44100;
    int channels = 2;
    QStringList codecArgs; // encoder arguments (empty: ffmpeg's default for the extension)
};
// Writes the sound with the real ffmpeg; the container follows the path's extension.
bool makeBeepSound(const QString &path, const BeepSound &spec = {});

// The beeps' onsets (seconds on the file's timeline) in sound track `track` of the file: every
// rise above a third of full scale after at least 50 ms of near silence.
QList<double> beepTimes(const QString &path, int track = 0);

// The ffmpeg expression of a 1 kHz beep of 0.1 s at each onset (silence elsewhere), for aevalsrc.
QString beepExpression(const QList<double> &beeps);

} // namespace qmtest
