#pragma once
// Rules of the preview player: the speed and volume sliders, the position display, the time marks
// taken from the player position and the snapshot's name and way. No widgets, no player: the
// window feeds positions and durations in whole seconds.

#include "core/command.h"

#include <QString>
#include <QStringList>

namespace qm
{

// The slowest and fastest rates the player accepts; a slider asking for less or more is held here.
inline constexpr double kPlayerMinSpeed = 0.01;
inline constexpr double kPlayerMaxSpeed = 100.0;

// The speed slider (2 to 250): rate = 2 / value, held within what the player accepts, and the
// label "Speed: %.3f" of the rate really used ("Speed: 1.000" at 2, "Speed: 0.010" from 200 on).
double playbackRate(int sliderValue);
QString speedLabel(double rate);

// The volume slider (0 to 10000) is linear in loudness: 10000 plays at full level, 5000 at half the
// amplitude, 0 is silent. The player's own volume (0 to 100) follows a cubic curve, so the slider
// value maps onto it through a cube root.
double playerVolume(int sliderValue);

// A clock reading of the player: hours, minutes, seconds.
struct ClockReading {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};
ClockReading clockReading(qint64 seconds);
qint64 readingSeconds(const ClockReading &r);

// "%d:%2.2d:%2.2d  " (two blanks at the end): "0:05:30  ", "10:00:00  ".
QString positionText(const ClockReading &r);
// "of %d:%2.2d:%2.2d  ".
QString lengthText(const ClockReading &r);
// The position label: "Playing " + percent ("%.1f") + "% - " + position text + length text +
// " WxH: " + frame size + " Size: " + the list row's sub-items joined by line breaks.
QString positionLabel(double positionSeconds, double durationSeconds, const QString &frameSize,
                      const QStringList &rowSubItems);

// Set Start Time at a player position: the start is the position, the end lies (start minutes + 1)
// minutes and 10 seconds later (0:05:30 gives 0:11:40; 0:00:55 gives 0:02:05). The end never passes
// the clip's length (when known, above 0) nor 23:59:59, the most the time fields hold; the start is
// held at 23:59:59 too.
struct TimeMarks {
    ClockReading start;
    ClockReading end;
};
TimeMarks startMarks(qint64 positionSeconds, qint64 durationSeconds);
// Set End Time: the position, held at 23:59:59.
ClockReading endMark(qint64 positionSeconds);

// The filter graph (libmpv's "vf" value) that turns a clip's pictures upright for its display
// rotation in degrees clockwise (libmpv's own reading of the display matrix): a quarter turn
// either way is a transpose, a half turn both flips; 0 or an angle between quarter turns, none.
QString rotationFilter(int degreesClockwise);

// The snapshot of a clip: save folder + the clip's name with ".jpg" for its extension, numbered by
// `next free name` when taken (clip.jpg, clip01.jpg, ...).
QString snapshotBaseName(const QString &saveFolder, const QString &clipFileName);
// True when the clip's extension ("." + the text after the last ".") matches
// "(?i).avi|.mpg|.mpeg|.wmv": the frame comes from the player; otherwise from a "CaptureImage" job.
bool snapshotFromPlayer(const QString &clipFileName);
// The player's exact position for the capture job, "%d:%2.2d:%2.2d.%3.3d" to the millisecond below
// it ("0:00:03.920"), so ffmpeg's accurate seek lands on the picture on screen, not on the start of
// its second.
QString snapshotPositionText(double positionSeconds);
// The "CaptureImage" command: head + " -ss " + position text + " -i \"clip\" -vframes 1 -an
// -qscale 2 -vcodec mjpeg -f rawvideo \"out\"".
Command captureImageCommand(const Command &ffmpegHead, const QString &positionText, const QString &clip,
                            const QString &output);
// "Saved as " + short path (limit 10) + " [" + size text + "]".
QString savedAsText(const QString &path, qint64 bytes);
// "Failed to save " + short path (limit 10) + ": " + reason.
QString failedToSaveText(const QString &path, const QString &reason);
// Why a capture job wrote no picture: the last line of its output that tells an error, or a plain
// explanation when it printed none.
QString captureFailureReason(const QStringList &jobText);

} // namespace qm
