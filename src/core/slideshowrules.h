#pragma once
// The rules of the slideshow maker ("Create Video from Image files"), free of widgets: the texts of
// the frame-rate and quality bars, the picture type filter, the output name, the two engines'
// commands (ffmpeg over renumbered JPEG copies, run by win-bash from a one-line script; MEncoder over
// a picture list file), the progress and result lines of the run, and how a finished run is judged.
//
// Numbers are always written with a decimal point, whatever the desktop's locale: the tools read
// "0.2", never "0,2".

#include "core/command.h"
#include "core/toolcommands.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace qm::slideshow
{

// The frame-rate and quality texts before their bars are first moved.
inline const QString kDefaultFrameRateText = QStringLiteral("0.2");
inline const QString kDefaultQualityText = QStringLiteral("3.0");

// Bar ranges and start positions. The frame-rate bar starts where the default text is (0.2 pictures
// a second), so what it shows before it is moved is what the command carries.
inline constexpr int kFpsMin = 2, kFpsMax = 500, kFpsStart = 20;
inline constexpr int kQualityMin = 20, kQualityMax = 100, kQualityStart = 30;

// Frame-rate bar at position p (pictures per second = p / 100): at most two decimals, a "0" in front
// of a number below 1 (12 gives "0.12"), one more "0" at 10, 20, ... 90 ("0.10"), "1.0" to "4.0" at
// 100 to 400, other whole numbers bare (500 gives "5"); 0 gives "0.00".
QString frameRateText(int position);
// Its label: below 100, the seconds each picture stays (100 / p, one decimal), "8.3 (8.3 seconds per
// frame) 0.12"; from 100 on, "1.2 (1.2 frames per second)1.25". The second form takes the rate text
// the command carries (the default "0.2" before the bar is moved).
QString frameRateLabel(int position);
QString frameRateLabel(int position, const QString &rateText);
// Quality bar at position q (q / 10, at most two decimals): "3.0" at 30, "3.5" at 35, "10.0" at 100.
QString qualityText(int position);
// Its label: the quality text + " (Lower is better)".
QString qualityLabel(int position);

// The picture type filter: its entries, the default index (".Jpg") and the pattern of an entry
// (the folder lister puts "(?i)" in front). "All" lists the five kinds; another entry is its own
// text, which matches anywhere in a name (".png" also lists "x.png.bak").
QStringList imageTypeItems();
inline constexpr int kDefaultImageType = 2;
QString imageTypePattern(int index);
// The output containers, ".avi" first (the default).
QStringList outputTypeItems();

// The name of the renumbered copy number index in the image work folder: five digits and ".jpg"
// ("00000.jpg"); empty from 100000 on, which the five-digit sequence cannot hold.
QString renumberedName(int index);
// save folder + last folder name of the image folder + extension, before `next free name`:
// "/p/Trip/" and ".avi" give save folder + "Trip.avi".
QString outputBase(const QString &saveFolder, const QString &imageFolder, const QString &extension);

// A frame size "WxH", both whole numbers from 2 to 16384, each rounded down to an even number (the
// encoders need even sizes); nullopt when the text is no such size.
struct FrameSize {
    int width = 0, height = 0;
    QString text() const { return QString::number(width) + QLatin1Char('x') + QString::number(height); }
};
std::optional<FrameSize> parseFrameSize(const QString &text);
// Even frame size for a picture of w x h (at least 2 x 2).
FrameSize evenFrameSize(int width, int height);

// What a run's commands are made of.
struct SlideshowOptions {
    QString frameRateText = kDefaultFrameRateText;
    QString qualityText = kDefaultQualityText;
    bool customFrameTicked = false;
    QString customFrameSize; // "WxH"
    QString scaleText;       // "W:H" of the last picture clicked (MEncoder engine)
    QString musicFile;       // full path, empty when none
    bool musicExists = false;
    bool addMusic = false;
    bool watermark = false;
    QString subtitleFile; // the watermark's subtitle and font files, used when both exist
    QString fontFile;
    bool watermarkFilesExist = false;
};

// True when the music goes under the pictures: chosen, ticked and present.
bool usesMusic(const SlideshowOptions &options);
// The "-s" value of the ffmpeg engine: the custom frame size (evened) when ticked and readable.
std::optional<FrameSize> customSize(const SlideshowOptions &options);

// "ffmpeg22900 -r <rate> -qscale <quality> -f image2 -i "<work>%05d.jpg" [-i "<music>" -acodec copy]
// [-s WxH] "<output>"". The program is named bare: win-bash finds it beside itself.
Command ffmpegCommand(const QString &imageWorkFolder, const SlideshowOptions &options, const QString &output);
// The script line of a command for the shell that reads it: every argument that holds anything but
// letters, digits and "_@%+=:,./-" is single-quoted (a "'" inside becomes '\''), so blanks, quotes,
// "$", backticks and line breaks in names reach the tool unchanged and nothing is executed.
QString shellLine(const Command &command);
// The win-bash command that runs the script file.
Command winBashCommand(const ToolPaths &tools, const QString &scriptFile);

// "mencoder31950 mf://@"<list>" -mf fps=<rate>:type=jpeg [-vf scale=W:H] [-audiofile "<music>" -oac
// copy] [-sub "<srt>" -subfont-text-scale 1.5 -font "<font>" -subpos 99] -ovc lavc -lavcopts
// vcodec=mjpeg -o "<output>"".
Command mencoderCommand(const ToolPaths &tools, const QString &listFile, const SlideshowOptions &options,
                        const QString &output);
// The picture list file: image folder + name of each picture, one per line, in list order.
QByteArray pictureListText(const QString &imageFolder, const QStringList &pictures);
// The test-mode script beside the pictures (written, never run): both commands and a pause.
QByteArray testScriptText(const Command &mencoder, const ToolPaths &tools, const QString &imageFolder,
                          const SlideshowOptions &options, const QString &output);

// Progress and result lines of lblOutputImageClip.
QString renumberLine(int index, int count, const QString &picturePath, const QString &elapsed);
inline const QString kCreatingVideo = QStringLiteral("Creating Video please wait...");
inline const QString kCreatingVideoClip = QStringLiteral("Creating Video clip, please wait...");
// The frame count of an ffmpeg progress line: the trimmed text before "fps" of a line holding
// "frame=" (any case); nullopt for any other line.
std::optional<QString> framesOfLine(const QString &line);
QString jobProgressLine(const QString &frames, int count, const QString &elapsed);

// How a finished job went.
struct SlideshowResult {
    bool ok = false;
    QString reason; // why it failed
};
// Output missing or under 2 bytes, or an error text of the tool in its output: failed, with the
// tool's own words where it printed any.
SlideshowResult judgeResult(bool outputExists, qint64 outputBytes, const QStringList &toolLines);
// The last line of the tool's output that names an error ("Error while ...", "Cannot open ...",
// "... No such file or directory", "... command not found"), empty when none.
QString toolErrorLine(const QStringList &toolLines);

struct ResultFacts {
    QString outputFile;
    QString sizeText;
    QString elapsed;
    int skipped = 0;      // pictures that could not be read
    QString missingMusic; // the music file that was ticked but no longer exists
    bool canceled = false;
};
// "Output: <file> [<size>] Finished in: <elapsed>s", with the skipped pictures and a vanished music
// file said after it; "Failed! <reason> - <file> ..." for a failed run; "Canceled! ..." after Cancel.
QString resultLine(const ResultFacts &facts, const SlideshowResult &result);

// The messages of Start and of the picture list.
inline constexpr qint64 kMinFreeBytes = 52428800; // 50 MB
QString lowSpaceMessage();
QString emptyFolderMessage(const QString &imageFolder);
QString noReadablePictureMessage(const QString &imageFolder, int count);
inline const QString kFolderMissing = QStringLiteral("Folder does't exist");
inline const QString kWinBashMissing = QStringLiteral("win-bash not found! ");
QString playMissingMessage(const QString &outputFile);
// "Pic count = N" and "Folder size: <size text>".
QString picCountText(int count);
QString folderSizeText(qint64 bytes);

} // namespace qm::slideshow
