#pragma once
// The journal of unfinished work: before a run starts writing, the program notes what it is about to
// write (its outputs and its temporary pieces); when the run ends, the note goes. Notes that a program
// which is no longer running left behind are cleared at the next start: unfinished outputs and pieces
// are deleted, a recording cut short is kept, and the message line says what was done.
//
// These are the rules; the files, locks and deletions are platform/workjournalfile.h.
//
// A listed path is trusted only when it is plainly one of ours: an absolute, clean path without
// control characters inside the program's folders or the save folders. Anything else (a hostile name,
// "..", a path elsewhere) is left alone and reported, never deleted. A source is never deleted.

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <QString>
#include <QStringList>

#include <functional>

namespace qm::journal
{

// An output the run created itself (its name claimed when the run began), known by its file: after
// a crash it is deleted wherever it was saved, but only while the file at the path is still that one.
struct Claim {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const Claim &other) const = default;
};

// One run's unfinished work.
struct Entry {
    QString what;           // what the run does, in the message: "conversion", "split", "join", ...
    QString source;         // the file (or folder) it reads; never deleted
    QStringList outputs;    // the results it writes: deleted when the run did not finish
    QStringList pieces;     // its temporary files: deleted
    QStringList recorded;   // a recording's files: never deleted, kept as the recording
    QString recording;      // the recording's output name (its temporary files go beside it)
    QString numberedCopies; // a work folder whose numbered picture copies ("00000.jpg") are deleted
    QStringList hostWork;   // work folders on render hosts (hosts::hostWorkRecord): removed there
    QList<Claim> claims;    // outputs the run created, by their files

    bool operator==(const Entry &other) const = default;
};

// The journal text of one program process (JSON); decode() drops what it cannot read.
QByteArray encode(const QList<Entry> &entries);
QList<Entry> decode(const QByteArray &text);

// The entries of one journal with the notes of one run put together: entries with the same what and
// source (the parts of one split) become one, so the run is reported once.
QList<Entry> mergeRuns(const QList<Entry> &entries);

// Where the clean-up may act. Folder texts end with '/'.
struct Folders {
    QStringList program; // the program's own folders (the extra tool folder, the work folders)
    QStringList save;    // the save folders the user chose
    QString temp;        // the temp folder: a recording's temporary files are taken from here
    QString work;        // the extra tool folder: a run's own folder of pieces below it goes when empty
};

// True when path is absolute and clean (no "." or ".." parts, no doubled or trailing '/'), holds no
// control character, and lies inside one of the folders (below it, not the folder itself).
bool trustedPath(const QString &path, const QStringList &folders);
// True for the name of a numbered picture copy: five digits and ".jpg" ("00042.jpg").
bool isNumberedCopyName(const QString &name);

// A recording's temporary file and where it is kept.
struct Move {
    QString from, to;
    bool operator==(const Move &other) const = default;
};

// What the clean-up does for one entry.
struct Plan {
    QStringList deleteOutputs;
    QList<Claim> deleteClaimed; // outputs the run created, deleted while they are still its files
    QStringList deletePieces;
    QString numberedCopies; // the folder whose numbered copies go; empty: none
    QStringList keep;       // recorded files that stay where they are
    QList<Move> moves;      // recorded temporary files moved beside the recording's output
    QStringList ignored;    // listed paths that are not trusted: left alone
};

// exists: whether a file is at the path; taken: whether a name is taken (for the moves' names);
// ours: whether a claimed output's path still holds the file the run created. A claimed output
// that is still ours goes wherever it was saved; listed paths that are not there are not named.
Plan planCleanup(const Entry &entry, const Folders &folders,
                 const std::function<bool(const QString &)> &exists,
                 const std::function<bool(const QString &)> &taken,
                 const std::function<bool(const Claim &)> &ours = {});

// What was really done (a deletion or move can fail).
struct Outcome {
    QStringList deleted;   // outputs deleted
    int piecesDeleted = 0; // pieces and numbered copies deleted
    QStringList kept;      // recorded files kept, by their final paths
    QStringList ignored;   // paths left alone
    QStringList failed;    // paths that could not be deleted or moved
};

// The message line, e.g. "The last session ended during the conversion of long.mp4; its unfinished
// output was removed." An entry that names no run (the pieces of a cut, noted by the cut itself)
// says nothing unless something could not be removed or was left alone.
QString clearedMessage(const Entry &entry, const Outcome &outcome);

} // namespace qm::journal
