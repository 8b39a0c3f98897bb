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

// The beeps' onsets in sound track `track` of the file, in seconds from the file's start (where
// players begin): every rise above a quarter of full scale after at least 50 ms without one.
QList<double> beepTimes(const QString &path, int track = 0);

// Seconds of sound a player plays of the file's first sound track: the decoded samples, without
// what the file marks as the encoder's delay and padding.
double heardSeconds(const QString &path);

// A clip whose picture flashes white for one picture at each of the beeps' onsets, with the beeps
// as its sound: H.264 with B-frames, a key frame every 2 s, 25 pictures a second, 320x240. The
// sound tracks (tracks > 1: the same beeps on each) follow the container's usual codec.
struct FlashClip {
    double seconds = 4.0;
    QList<double> marks = {1.0, 3.0};
    int tracks = 1;
    QStringList audioArgs; // sound encoder arguments (empty: the container's default)
};
bool makeFlashClip(const QString &path, const FlashClip &spec = {});
// The times (seconds on the file's timeline, as for beepTimes) of the pictures that turn bright
// after dark ones.
QList<double> flashTimes(const QString &path);

// The ffmpeg expression of a 1 kHz beep of 0.1 s at each onset (silence elsewhere), for aevalsrc.
QString beepExpression(const QList<double> &beeps);

} // namespace qmtest
