#pragma once
// The final join of a recording with sound: the picture stream of the temporary video file and the
// MP3 stream of the temporary sound file are copied, without re-encoding, into the output AVI file.
// The sound can be shifted by whole MP3 frames (24 ms) so that it starts with the picture.
//
// Blocking; run it off the main thread. Uses libavformat only, no widgets.

#include <QString>

namespace qm
{

struct JoinResult {
    bool ok = false;
    QString error; // why it failed, for the status bar; empty on success
    int videoPackets = 0;
    int soundFrames = 0; // MP3 frames written, silent ones included
};

// Copies the first stream of videoPath and the first stream of soundPath (a missing or empty path is
// left out; at least one must open) into outputPath, an AVI file. shiftFrames > 0 puts that many
// silent frames before the sound; shiftFrames < 0 leaves out that many frames at its start. On
// failure, no output file is left behind (the inputs are never touched).
JoinResult joinSoundAndVideo(const QString &videoPath, const QString &soundPath, const QString &outputPath,
                             int shiftFrames);

} // namespace qm
