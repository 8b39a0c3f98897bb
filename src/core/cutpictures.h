#pragma once
// What a cut's output holds, as ffprobe reports it: its pictures counted, the start of its picture
// and its sound, the order its pictures decode in, and why a count falls short.

#include "core/command.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm::cut
{

// A number as ffprobe's report writes it; nothing for "N/A", an empty field or what is not finite.
std::optional<double> reportNumber(const QString &text);

// What a written output holds: its first video stream's pictures (counted packets) and the start
// of its first video and first sound stream (-1 when missing).
struct StreamPictures {
    bool read = false;
    int pictures = -1;
    double videoStart = -1;
    double audioStart = -1;
};
Command pictureCountCommand(const QString &ffprobe, const QString &path);
// The key=value fields of one line of ffprobe's compact report ("stream|codec_type=video|..."),
// the section's name left out.
QHash<QString, QString> compactFields(const QString &line);
// Decodes the first `packets` packets of an output's video and lists its pictures' times in the
// order a player shows them; picturesInOrder: whether all `expected` of them came out, rising
// picture after picture (a decoder that finds the picture numbers out of step drops some).
Command pictureOrderCommand(const QString &ffprobe, const QString &path, int packets);
bool picturesInOrder(const QStringList &lines, int expected);
StreamPictures parseStreamPictures(const QStringList &lines);

// Why an output that should hold `expected` pictures is not right; empty when it is. An output
// may miss one picture per seam of joined pieces.
QString pictureShortfall(int expected, int seams, int found);

} // namespace qm::cut
