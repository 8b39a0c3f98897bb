#pragma once
// The command line of the front end without windows: `quillmoor COMMAND [options] FILE...`.
// parseArguments reads it into one Request, or says in one line what is wrong with it; nothing here
// touches a file, a process or the settings, so every rule is tested directly.
//
//   const qm::cli::Parsed p = qm::cli::parseArguments({"convert", "a.avi", "--to", "mp4"});
//   if (!p.error.isEmpty()) { print p.error and a pointer to --help; exit kUsageError; }

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace qm::cli
{

// Exit statuses.
inline constexpr int kAllDone = 0;
inline constexpr int kSomeFailed = 1;
inline constexpr int kUsageError = 2;
inline constexpr int kCanceled = 130;

enum class Verb { Probe, Convert, Split, Join, Audio, Mp3Join, Slideshow, Hosts, Cut, AddSound, Rip };

struct Request {
    Verb verb = Verb::Probe;
    QStringList files; // the FILE arguments (the FOLDER of a slideshow), as given
    bool json = false;

    // convert: ".mp4" or a device item ("(Device) iPhone"); slideshow: its output type (".avi").
    QString convertType;
    QString sizeFavor;   // the quality as the converter's size-favour item
    QString codec;       // --codec: "h264", "hevc", "av1" or "vp9"; empty: the type's own
    QString framePreset; // "Same as original" or "WxH"
    std::optional<qint64> startSeconds, endSeconds;
    int cores = 1;
    bool hosts = false;
    QString saveFolder; // empty: the current folder

    // cut: start on the picture at --start (else at the key frame before it); split: every part
    // starts on its own mark
    bool exact = false;

    int parts = 0;  // split
    QString output; // join, mp3join: --out
    bool force = false; // join: join clips whose streams differ

    // audio
    QString audioType; // "mp3", "aac", ...
    QString rate;      // "44100"; empty: the source's
    int channels = 2;
    QString bitrate; // "128k"; empty: the source's

    // slideshow
    QString frameRateText; // pictures per second as the slideshow writes it ("0.2")
    QString musicFile;

    // addsound: the sound file that replaces the clip's sound
    QString soundFile;

    // rip: the title (from 1) and the engine ("mencoder" or "makemkv")
    int title = 1;
    QString ripEngine = QStringLiteral("mencoder");

    // hosts: --check lists the render hosts' keys, --trust HOST stores one host's key
    bool checkHosts = false;
    QString trustHost;
};

struct Parsed {
    bool help = false; // --help or -h anywhere: print helpText() and exit 0
    Request request;
    QString error; // a usage error, one line
};

// True for the words that start the front end (probe, convert, cut, split, join, audio, addsound,
// mp3join, slideshow, rip, hosts).
bool isCommandWord(const QString &word);
// The word of a command ("split").
QString commandWord(Verb verb);
// args[0] is the command word; the program name is not included.
Parsed parseArguments(const QStringList &args);

// The device profiles by name ("Android - Small Screen", ..., "iPhone"), and the converter's item of
// a name (letter case and blanks ignored; "(Device) iPhone" is taken as it is).
QStringList profileNames();
std::optional<QString> profileItem(const QString &name);
// A time as whole seconds: "75", "1:15" or "0:01:15".
std::optional<qint64> parseTime(const QString &text);

// The whole help: the desktop program's options, every command and every option.
QString helpText();
// The help of one command with an example, or nothing for a word that is no command.
QString commandHelpText(const QString &word);
// The pointer a usage error ends with: "Try 'quillmoor split --help'." for a command word, else
// "Try 'quillmoor --help'.".
QString helpPointer(const QString &word);

} // namespace qm::cli
