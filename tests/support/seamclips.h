#pragma once
// Clips with sync marks, and what a viewer gets from a file at its marks and seams: a white picture
// (a flash) and a 1 kHz beep start together at known times of the clip, so the offset of each flash
// against its beep in an output says whether its picture and sound still go together, and where a
// later flash lands says whether pictures were lost or repeated before it.

#include <QList>
#include <QString>
#include <QStringList>

namespace qmtest
{

struct MarkedClip {
    double seconds = 12;
    double firstMark = 3; // the first flash and beep
    double markEvery = 6; // then one every this many seconds
    int rate = 25;
    // ffmpeg's encoding options, container by the path's extension ("-c:v", "mpeg2video", ...).
    QStringList codecArgs;
};

// Makes the clip with the real ffmpeg (testsrc2 pictures, 320x240, silence between the beeps).
bool makeMarkedClip(const QString &path, const MarkedClip &spec);

// The times of the white pictures and of the beeps' starts, in seconds on the file's own time line
// (its stored time stamps, start offset included), in order.
QList<double> storedFlashTimes(const QString &path);
QList<double> storedBeepTimes(const QString &path);
// For each flash, its time less the nearest beep's (positive: the picture comes after the sound).
QList<double> flashAgainstBeep(const QString &path);

// Lines ffmpeg reports as errors while decoding every stream of the file.
int decodeErrors(const QString &path);
// The lowest PSNR (dB) of the pictures of b against those of a, the n-th against the n-th; 0 when
// the files cannot be compared.
double lowestPsnr(const QString &a, const QString &b);

} // namespace qmtest
