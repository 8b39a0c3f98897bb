#pragma once
// Clips like the ones cameras and phones write, and checks of what a viewer gets from a file.
//
// A "Done" row is a promise about the file: tests judge outputs by their pictures (counted packets,
// the first picture's time against the first sound's, a picture compared with the source's), not by
// the container's duration alone.

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

namespace qmtest
{

struct CameraClip {
    double seconds = 6.0;
    QString size = QStringLiteral("320x240");
    int rate = 25;
    double keySeconds = 2.0;                   // one key frame every this many seconds (x264 -g), B-frames on
    QString codec = QStringLiteral("libx264"); // libx264, libx265, mpeg4, ...
    QString pixFmt = QStringLiteral("yuv420p"); // yuv420p10le for 10-bit
    int rotation = 0;    // ffmpeg's rotate tag (0, 90, 180, 270), mkvmerge's roll in .mkv: see displayRotation
    bool vfr = false;    // alternating 30 fps and 10 fps stretches of one second each
    int audioTracks = 1; // 0 for a clip without sound
    int channels = 2;    // 6 for 5.1
    bool video = true;
    QStringList extraArgs; // placed before the output path
};

// Makes the clip with the real ffmpeg; the container follows the path's extension. The picture is
// testsrc2 (every picture differs), the sound a sine per track. Fails the test on error.
bool makeCameraClip(const QString &path, const CameraClip &spec = {});

// Pictures in the first video stream, counted by ffprobe from the packets (-count_packets).
int countPictures(const QString &path);
// Seconds of sound in the first audio stream: from its first packet's start to its last packet's
// end (what a viewer hears, whatever the container's headers say); 0 without sound.
double audioSeconds(const QString &path);
// Presentation times of the first video stream's key frames, in seconds.
QList<double> keyFrameTimes(const QString &path);
// Start time of the first video and first audio stream (seconds; -1 when the stream is missing).
double videoStart(const QString &path);
double audioStart(const QString &path);
// Number of audio streams and the first one's channel count.
int audioTrackCount(const QString &path);
int audioChannels(const QString &path, int track = 0);
// The pitch of the first sound track's tone in Hz (from its zero crossings), as a clip made by
// makeCameraClip carries it: 330 Hz on its first track, 440 Hz on its second and so on; 0 when the
// file has no sound.
double toneFrequency(const QString &path);
// The display rotation of the first video stream as ffprobe reads its display matrix (degrees
// counter-clockwise, 0 to 359): a clip made with rotate=90 reads 90, a phone's portrait clip 270.
int displayRotation(const QString &path);
// The first video stream's pixel format and coded frame size.
QString pixelFormat(const QString &path);
QSize frameSize(const QString &path);

// PSNR (dB, luma and chroma averaged) between the picture of a at seconds aAt and that of b at bAt,
// both decoded by ffmpeg from the start (the first picture shown at or after the time) and scaled
// to b's size; <= 0 when either cannot be read. Rotation is applied as ffmpeg applies it on decoding (autorotate).
double picturePsnr(const QString &a, double aAt, const QString &b, double bAt);

} // namespace qmtest
