#pragma once
// Clips with sync markers, as a corpus of camera, phone and old clips carries them: a white flash
// (whole pictures) and a 1 kHz beep at the same moments, over a quiet tone. What a cut keeps of them
// is measured by decoding the output as a player would: when the flash is shown and when the beep
// is heard, on the file's own clock.

#include <QList>
#include <QString>

namespace qmtest
{

struct MarkerClip {
    double seconds = 12;
    int rate = 25;
    double keySeconds = 5;                     // one key frame every this many seconds
    QString codec = QStringLiteral("libx264"); // libx264 (B-frames), libx265, libvpx-vp9, mpeg4 (B-frames)
    QString pixFmt = QStringLiteral("yuv420p");
    double pictureDelay = 0; // the picture track starts this long after the sound (seconds)
    QList<int> flashes{150}; // pictures shown white; the beep starts with each
};

// Makes the clip with the real ffmpeg (the container follows the path's extension: .mkv, .mp4,
// .mov, .webm, .avi). The sound is AAC in .mkv/.mp4/.mov, Vorbis in .webm, MP3 in .avi. Fails
// the test on error.
bool makeMarkerClip(const QString &path, const MarkerClip &spec = {});

// When the first flash is shown and the first beep starts, in seconds of the file's clock (the
// first sound at 0 when the sound starts first); -1 when either is missing.
struct Markers {
    double flash = -1;
    double beep = -1;
    double sync() const { return flash - beep; } // how late the picture is against the sound
};
Markers measureMarkers(const QString &path);

} // namespace qmtest
