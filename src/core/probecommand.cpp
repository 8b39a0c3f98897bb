/*
 * Builds the ffmpeg command lines for the probes, each from a copy of the caller's command head,
 * so one head serves any number of probes.
 */
#include "core/probecommand.h"

#include <QRegularExpression>

namespace qm
{

bool isMatroskaProbe(const QString &selectedClipExtension)
{
    // Not anchored: "mkv" counts wherever it stands in the text, so both "mkv" and ".MKV" match.
    static const QRegularExpression mkv(QStringLiteral("mkv"), QRegularExpression::CaseInsensitiveOption);
    return mkv.match(selectedClipExtension).hasMatch();
}

Command clipInfoCommand(const Command &ffmpegHead, const QString &clipPath, bool matroskaForm)
{
    Command c = ffmpegHead;
    c.arg(QStringLiteral("-i")).path(clipPath);
    if (matroskaForm)
        c.options(
            QStringLiteral(" -ss 0 -vframes 3 -acodec copy -vcodec copy -scodec copy -f rawvideo -y NUL"));
    return c;
}

Command listInfoCommand(const Command &ffmpegHead, const QString &folder, const QString &caption)
{
    Command c = ffmpegHead;
    // The two texts are joined as they stand, so the folder must bring its own trailing separator.
    c.arg(QStringLiteral("-i")).path(folder + caption);
    return c;
}

Command audioInfoCommand(const Command &ffmpegHead, const QString &audioPath)
{
    Command c = ffmpegHead;
    c.arg(QStringLiteral("-i")).path(audioPath);
    return c;
}

} // namespace qm
