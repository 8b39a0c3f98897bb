#pragma once
// What a joined MP3 ("Joined.mp3", the add-sound file) must hold before it is called written: the
// sound of every input, end to end, as far as a decoder really gets. Its header may promise more (an
// info frame written before the disk filled names the whole length); the decoded length does not lie.
// The join re-encodes at the seams, so each seam may gain or lose up to one frame of sound.
//
//   Command c = decodedLengthCommand(ffmpeg, path);      // run it, keep its standard output
//   const double seconds = decodedSeconds(lines);        // -1: nothing decoded
//   const QString why = judgeJoinedSound(inputSeconds, seconds, frameSeconds(format));
//
// The estimate of the join's size before it starts is estimateMp3JoinBytes.

#include "core/command.h"
#include "core/mp3frames.h"
#include "core/outputsize.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qm::check
{

// ffmpeg decoding the first sound stream of path to the end into nothing, its progress as key=value
// lines on the standard output ("out_time_us=", then "progress=end").
Command decodedLengthCommand(const QString &ffmpeg, const QString &path);
// The seconds decoded, from the last "out_time_us=" of a run that reached "progress=end"; -1 when the
// run never ended its progress (the tool failed) or decoded nothing.
double decodedSeconds(const QStringList &progressLines);

// Seconds of sound in one frame of the join's encoding (1152 samples at its sampling rate).
double frameSeconds(const mp3::JoinFormat &format);

// Why the joined sound is no result: it decodes to nothing, or it lasts more than one frame per seam
// (at least one frame) longer or shorter than the inputs together. Empty when it is whole. An input
// whose length could not be read (< 0) leaves the length unjudged.
QString judgeJoinedSound(const QList<double> &inputSeconds, double joinedSeconds, double frameSeconds);

} // namespace qm::check

namespace qm::mp3
{

// Bytes the join will write: every input's sound at the join's bit rate (a file encoded at a lower
// rate grows to it), its tags, and a tenth more. Unknown when no input is an MP3 file.
conv::OutputEstimate estimateMp3JoinBytes(const QList<Mp3Layout> &inputs, const JoinFormat &format);

} // namespace qm::mp3
