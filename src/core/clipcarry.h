#pragma once
// What a clip carries besides its pictures and sound, as the probe report shows it: its subtitle
// tracks, attached files (the fonts of styled subtitles), chapters and the moment it was filmed.
// Every operation hands these on to its outputs (carryrules.h).

#include <QList>
#include <QString>
#include <QStringList>

namespace qm
{

struct ChapterMark {
    double start = 0; // seconds from the clip's start
    double end = 0;
    QString title; // as the clip holds it: data, never command text

    bool operator==(const ChapterMark &) const = default;
};

struct ClipCarry {
    QStringList subtitleCodecs; // "subrip", "ass", "dvd_subtitle", ... in stream order
    int attachments = 0;        // Matroska attachments
    QList<ChapterMark> chapters;
    QString creationTime; // the clip's creation_time as the report prints it; empty when it has none

    bool operator==(const ClipCarry &) const = default;
};

// Reads the input part of an ffmpeg report (the lines before "Output #"). Continuation lines of a
// value that held line breaks are joined with "\n".
ClipCarry parseClipCarry(const QStringList &report);

} // namespace qm
