#pragma once
// Clips that carry more than pictures and sound, as films and phones write them, and what a file
// holds of those things (read with ffprobe -show_chapters -show_streams -show_format).

#include <QList>
#include <QString>
#include <QStringList>

namespace qmtest
{

inline const QString kFilmDate = QStringLiteral("2021-06-05T10:20:30.000000Z");
inline const QString kPhoneDate = QStringLiteral("2023-07-14T18:02:11.000000Z");
inline const QString kPhonePlace = QStringLiteral("+48.8584+002.2945/");

struct FilmClip {
    double seconds = 12.0;
    QString size = QStringLiteral("160x120");
    bool pictureSubtitles = false; // also a DVD subtitle track (made with spumux)
};
// A film: H.264 with B-frames and a key frame every 3 s, AAC (English), an SRT track (French,
// titled "French lines") with a line every 4 s, each shown 3 s (so a cut at a whole share
// of the clip falls inside one), the chapters "Start" (0 to 4 s) and "Beach" (4 s to the end), the
// title "My Film" and the creation time kFilmDate. Fails the test on error.
bool makeFilmClip(const QString &path, const FilmClip &spec = {});

// A phone's clip (.mp4, turned a quarter): the creation time kPhoneDate and the place kPhonePlace.
bool makePhoneClip(const QString &path, double seconds);

struct Chapter {
    double start = 0, end = 0;
    QString title;
};
struct CarriedFacts {
    bool read = false;
    QStringList subtitleCodecs;
    QStringList subtitleLanguages;
    int attachments = 0;
    QList<Chapter> chapters;
    QString creationTime, location, title;
    double duration = 0;
};
CarriedFacts carriedFacts(const QString &path);

// The longest stretch between two neighbouring pictures (shown order), seconds.
double longestPictureGap(const QString &path);

} // namespace qmtest
