#pragma once
// The facts `quillmoor probe` prints of a file: the clip facts the converter window reads from the
// probe tool's report (the same report, the same parse), with the container, the codecs and the
// sound channels that the report names too. One text block or one JSON object per file.

#include "core/clipfacts.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace qm::cli
{

struct FileFacts {
    QString path;
    bool readable = false; // the report names a duration or a stream
    QString error;         // why not, when not readable
    QString container;     // "mov,mp4,m4a,3gp,3g2,mj2"
    ClipFacts clip;
    AudioFacts audio;
    bool hasVideo = false;
    bool hasAudio = false;
    int audioTracks = 0;
    QString videoCodec;   // "h264"
    QString audioCodec;   // "aac"
    int videoBitrate = 0; // kb/s of the picture stream, 0 when the report gives none
    int audioBitrate = 0; // kb/s of the sound stream, 0 when the report gives none
    int audioRate = 0;    // Hz
    int audioChannels = 0;
};

// The facts of the probe tool's report (lines as printed) of path.
FileFacts fileFactsOf(const QString &path, const QStringList &report);

// "path\n  container: ...\n  duration: ...\n ..." ending with a blank line.
QString factsBlock(const FileFacts &facts);
QJsonObject factsJson(const FileFacts &facts);

} // namespace qm::cli
