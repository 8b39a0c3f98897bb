#pragma once
// How many bytes an output will need, told before the tool starts, so a start that cannot fit on
// the save folder's drive is refused instead of ending in a broken file. An encode needs what its
// bit rates give over the run's seconds; a copy (stream copy, trim) about its share of the source.
//
//   const OutputEstimate e = estimateOutputBytes(command.arguments(), seconds, clipSize, clipSeconds);
//   if (e.bytes > freeBytes) refuse(outputSpaceMessage(drive, e));

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qm::conv
{

struct OutputEstimate {
    qint64 bytes = 0;
    // How it was reached: from the bit rates the command sets, from the source's size (a copy,
    // or an encode at a quality rather than a bit rate), or not at all (nothing known).
    enum class From { BitRates, SourceSize, Unknown } from = From::Unknown;
};

// A bit rate as tools write it ("800k", "1.5M", "128000", MEncoder's kbit/s "vbitrate=800") in
// bits per second; 0 when it is no bit rate.
qint64 bitRateOf(const QString &text, bool kilobitsWhenBare = false);

// The estimate for a command's arguments (ffmpeg's -b:v / -b / -vb and -b:a / -ab, MEncoder's
// vbitrate= and abitrate= / br=, "copy" codecs) over seconds of media. A copy needs the source's
// share of those seconds times 1.1; an encode without a video bit rate the source's size (as much as
// the source is the best guess). Bit rates get a twentieth more for the container.
OutputEstimate estimateOutputBytes(const QStringList &arguments, qint64 seconds, qint64 clipSize,
                                   qint64 clipSeconds);

// A join writes its clips again: their sizes and a tenth more, unless its command encodes at bit
// rates (then as estimateOutputBytes over seconds). Unknown without the clips' sizes.
OutputEstimate estimateJoinBytes(const QStringList &arguments, qint64 seconds, qint64 clipsBytes);

// The refusal when the drive holds fewer free bytes than the estimate; driveText names the drive
// (its mount point).
QString outputSpaceMessage(const QString &driveText, const OutputEstimate &estimate, qint64 freeBytes);

} // namespace qm::conv
