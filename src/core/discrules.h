#pragma once
// The disc ripper's rules, free of widgets and processes: the rip range and its span, the DVD folder
// rule, the core-use choice, the drive box, the commands of both engines, and the readers of the
// tools' text (title lines, title length, positions, errors).
//
// Paths are single arguments of the commands; display texts show them in double quotes.

#include "core/command.h"
#include "core/segmentplan.h"
#include "core/toolcommands.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm::disc
{

// ---------------------------------------------------------------------------------------------
// The rip range

// The span of a partial rip: end - start in whole seconds, 0 when the end is not at least 2 seconds
// after the start. std::nullopt when either text is not a clock time.
std::optional<qint64> ripSpan(const QString &startText, const QString &endText);

// The end box after the start box changed: start + 30 seconds as hours ":" minutes ":" seconds with
// no leading zeros ("00:02:00" gives "0:2:30"). std::nullopt when the start is not a clock time.
std::optional<QString> endAfterStart(const QString &startText);

// The message shown beside a range box whose text is not a clock time; empty for a valid one.
QString rangeBoxMessage(const QString &text);

// ---------------------------------------------------------------------------------------------
// Folders and choices

// The DVD folder rule: a folder that holds "VIDEO_TS.IFO" (holdsIfo) is kept; any other gets
// "/VIDEO_TS" appended. Trailing slashes are dropped first ("/dvd/" gives "/dvd/VIDEO_TS").
QString videoTsFolder(const QString &folder, bool holdsIfo);

// The entries of the core-use box: "1 (Default)", then "n (Faster)" for n = 2 up to coreCount.
QStringList coreUseItems(int coreCount);
// The number before "(" of a core-use entry; 1 when there is none.
int coreUseOf(const QString &entry);

// The bitrate box's entries and its default.
QStringList bitrateItems();
inline const QString kDefaultBitrate = QStringLiteral("876");
// The chapter box's entries ("0" to "25") and its default.
QStringList chapterItems();
inline const QString kDefaultChapter = QStringLiteral("3");

// A title ID as the makemkv engine passes it: one character gets a leading "0".
QString twoDigitTitle(const QString &id);

// ---------------------------------------------------------------------------------------------
// The drive box

struct DriveFacts {
    QString device;     // "/dev/sr0"
    QString mountPoint; // ends with "/"; empty when the disc is not mounted
    QString label;      // the volume identifier, "No CD Present" without a readable disc
};

struct DriveView {
    QStringList items;       // one entry per drive
    int current = -1;        // the entry the box shows
    QString shownText;       // the box's text
    QString listText;        // the entries joined by line breaks (logged)
    QString discRoot;        // empty when there is no drive
    QString discVideoFolder; // what a rip from the drive reads
    bool discPresent = false;
};

inline const QString kNoCdPresent = QStringLiteral("No CD Present");

// The drive refresh: every drive is looked at in order and the last one decides. With a disc, the
// root is its mount point (or the device when it is not mounted) and the video folder the root's
// "VIDEO_TS" folder (or the device itself); without, both are the drive.
DriveView driveView(const QList<DriveFacts> &drives);

// ---------------------------------------------------------------------------------------------
// Commands

// makemkvcon + " info file:\"" + source + "\"".
Command makemkvInfoCommand(const ToolPaths &tools, const QString &source);
// From the hard drive: makemkvcon " --noscan -r --progress=-same mkv file:\"" source "\" " title
// " \"" save folder "\"". From the disc: makemkvcon " -r mkv file:\"" source "\" " title ...
Command makemkvRipCommand(const ToolPaths &tools, bool fromHardDrive, const QString &source,
                          const QString &title, const QString &saveFolder);
// The output the makemkv engine expects: save folder + "title" + title + ".mkv".
QString makemkvOutput(const QString &saveFolder, const QString &title);

// mplayer31950 " dvd://1 -dvd-device \"" source "\" -identify -frames 0".
Command identifyCommand(const ToolPaths &tools, const QString &source);

// The time segments of a MEncoder rip of `length` seconds over `count` cores (1 to 6). ALL starts
// at "0" and gives the last segment 50 seconds more (the title's end stops it); Partial starts at
// the start box's text as typed and later segments at (k - 1) x part + start seconds.
QList<Segment> ripSegments(qint64 length, int count, bool all, const QString &startText);

// mencoder31950 " dvd://1 -dvd-device \"" source "\"  -ss " start " -endpos " length
// " -ovc lavc -lavcopts vcodec=mpeg4:mbd=2:trell:vhq:vbitrate=" bitrate " -oac copy -o \"" out "\"".
Command segmentRipCommand(const ToolPaths &tools, const QString &source, const Segment &segment,
                          const QString &bitrate, const QString &outputFile);

// mencoder31950 " -oac copy -ovc copy -forceidx \"" seg1 "\" \"" seg2 ... "\" -o \"" output "\"".
Command segmentJoinCommand(const ToolPaths &tools, const QStringList &segments, const QString &output);

// ---------------------------------------------------------------------------------------------
// Reading the tools' text

struct TitleRow {
    QString caption;  // "Title n"
    QString duration; // the text after the first "," up to ")"
    QString id;       // n
};
// The title rows of makemkvcon's info text: every line holding "cell(s)" (any case), n from 0.
QList<TitleRow> titleRows(const QStringList &lines);

// The length of title 1 in whole seconds from MPlayer's identify text (ID_DVD_TITLE_1_LENGTH),
// std::nullopt while it has not been printed.
std::optional<qint64> titleOneLength(const QString &text);

// The position in whole seconds of a MEncoder progress line ("Pos:  12.3s ..."): the text before
// the first "." and of that the trimmed text after ":", when it is not empty, shorter than 9
// characters and a number.
std::optional<qint64> readPosition(const QString &line);

// True for a line in which a disc tool says it failed (the DVD could not be opened, a title does
// not exist, an output could not be written, an adapter's own failure line).
bool isRipErrorLine(const QString &line);
// The first such line of a text, empty when none.
QString firstRipError(const QStringList &lines);

// ---------------------------------------------------------------------------------------------
// Progress and results

// Status panel 5 of the rip monitor: "Remain: " + (length - done) + " [" + percent + "%]", the
// percent rounded to the nearest whole number (0 when the length is 0).
QString remainText(qint64 ripLength, qint64 done);

// The result line of a rip: "Output: " + path + " [" + size text + "]" for a file of 2 bytes or more
// when no error was printed and the rip was not aborted; otherwise "Failed! " + the reason.
struct RipResult {
    bool ok = false;
    QString line;
    QString reason; // empty when ok
};
RipResult ripResult(const QString &outputPath, qint64 outputSize, const QString &errorLine, bool aborted);

// The free space a rip needs in the save folder: a MEncoder rip of `seconds` at the video bitrate
// (kbit/s) with the disc's sound copied (at most 448 kbit/s), plus a tenth for the container.
qint64 mencoderRipBytes(qint64 seconds, int bitrateKbits);

} // namespace qm::disc
