// The help texts: the whole help (quillmoor --help) and each command's own with an example
// (quillmoor COMMAND --help).
#include "cli/cliargs.h"

#include "core/audiocommands.h"
#include "core/convertoptions.h"
#include "core/slideshowrules.h"

namespace qm::cli
{

namespace
{

// The containers of the converter's type list, without the device profiles.
QString helpContainerTypes()
{
    // Stays empty when the type list has no matching item; join then gives an empty string, and
    // the help text prints nothing where the list would stand.
    QStringList out;
    // The leading dot is the whole test: a container item such as ".mp4" has it, a device item
    // such as "(Device) iPhone" does not. An item ".avi" followed by "(Device) iPhone" and ".mp4"
    // gives ".avi .mp4", in the order of the converter's own list. A container item added without
    // its dot would be missing from the help.
    for (const QString &item : convertTypeItems())
        if (item.startsWith(QLatin1Char('.')))
            out << item;
    // One blank is enough to separate the items, since each one kept begins with its own dot.
    return out.join(QLatin1Char(' '));
}

// Inserted by the commands whose --json line needs no wording of its own. It brings its own indent
// and its own line end, so a template puts its marker at the start of a line and adds no line
// break for it. The description starts 14 characters in, the column that split, join and mp3join
// use for theirs. Keep it to Latin-1 characters, because it is read through QLatin1String: a UTF-8
// letter of two bytes would print as two characters.
const char kJsonOption[] = "  --json      one JSON object per event (also when the output is not a terminal)\n";
// The numbers are typed in and not built from kAllDone, kSomeFailed, kUsageError and kCanceled, so
// a change of those constants must be made here by hand, and also in helpText, which words the
// same statuses itself. The sentence has no indent, so it can follow other text on a line (split,
// audio) or stand on a line of its own (join, rip).
const char kExitStatus[] =
    "Exit status: 0 every output done, 1 some failed, 2 usage error, 130 interrupted.\n";

// Writes its own --json line instead of taking kJsonOption, because probe prints one object per
// file and not one per event. Only the exit statuses are inserted.
QString probeHelp()
{
    // The marker is followed by a bare line break: kExitStatus already ends its line, so that
    // second break makes the blank line before the example. Dropping the line end from the
    // constant would remove this blank line and those of the other templates that insert it.
    return QStringLiteral(
        "Usage: quillmoor probe FILE... [--json]\n"
        "\n"
        "Shows the clip facts of each file: container, duration, frame size, codecs, bit rates, sound\n"
        "rate, channels and tracks, in the order the files are given.\n"
        "\n"
        "  --json      one JSON object per file ({\"file\":..., \"durationSeconds\":..., \"width\":...})\n"
        "\n"
        "A file that is missing or no clip the tools can read says why (\"error\" in the JSON object).\n"
        "%1"
        "\n"
        "Example:\n"
        "  quillmoor probe holiday.mp4 talk.mkv --json\n")
        .arg(QLatin1String(kExitStatus));
}

// Combines two lists that come from code with limits that are typed into the text. The types and
// the profiles follow convertTypeItems and profileNames by themselves; the frame size range, the
// core count, the two-second minimum and the codecs of each type do not, and they have to be
// edited here when the rules change. The codec table and the --cores wording appear in helpText
// too.
QString convertHelp()
{
    // The four strings go in with one arg call, where the marker number picks the argument: %1 the
    // types, %2 the profiles, %3 the --json line, %4 the exit statuses. A new marker therefore
    // needs its argument at the matching place in the call. Profile names contain blanks and
    // dashes ("Android - Small Screen"), so a comma separates them; a blank alone would not show
    // where one name ends.
    return QStringLiteral(
               "Usage: quillmoor convert FILE... --to EXT|--profile NAME [--quality low|medium|high]\n"
               "                 [--size WxH] [--codec h264|hevc|av1|vp9|h264-hw|hevc-hw] [--start T] [--end T]\n"
               "                 [--cores N|--hosts] [--save DIR] [--json]\n"
               "\n"
               "Converts each clip, whole or from --start to --end, into FILE-Convert.EXT.\n"
               "\n"
               "  --to EXT      the output type, one of %1\n"
               "  --profile NAME  a device profile instead, one of: %2\n"
               "  --quality Q   low, medium (default) or high, each at the average file size\n"
               "  --size WxH    the frame size (even numbers from 16 to 8192; default: the clip's own)\n"
               "  --codec C     the picture as H.264, HEVC, AV1 or VP9 where EXT holds it (.mp4 .m4v .mov:\n"
               "                h264 hevc av1; .mkv: all four; .webm: vp9 av1); h264-hw and hevc-hw encode\n"
               "                on the VA-API device (/dev/dri/renderD*), with x264/x265 where it fails\n"
               "  --start T     where the conversion starts (T: 75, 1:15 or 0:01:15)\n"
               "  --end T       where it ends; at least 2 seconds after --start\n"
               "  --cores N     1 to 6: long clips are encoded in up to N parallel segments where the\n"
               "                encoder gains from them; with 2 or more, a clip's own type is cut\n"
               "                without re-encoding (as cut --exact does, unless --codec is given)\n"
               "  --hosts       every core here and the slots of the render hosts set up in the\n"
               "                converter window\n"
               "  --save DIR    folder for the outputs (default: the current folder)\n"
               "%3"
               "\n"
               "A segmented conversion shows its phases in the JSON events (\"phase\": \"segment\", then\n"
               "\"join\" and \"verify\"); its percent never goes back. %4"
               "\n"
               "Example:\n"
               "  quillmoor convert phone/*.MOV --to .mp4 --quality high --cores 2 --save converted\n")
        .arg(helpContainerTypes(), profileNames().join(QStringLiteral(", ")), QLatin1String(kJsonOption),
             QLatin1String(kExitStatus));
}

// Plain text without markers: the --json line is a short form of its own, and the exit statuses
// are left to the whole help by reference. A change to kJsonOption or kExitStatus does not reach
// this text.
QString cutHelp()
{
    // Other help texts lean on the wording for --exact: convert and split both say "as cut
    // --exact", and helpText sends the reader here for details. The list of codecs and containers
    // that can start on an exact picture is repeated in splitHelp, so the two must be changed
    // together. The quoted result line and the name ending "-Partial" are copies as well, and hold
    // only while the program's output keeps that form.
    return QStringLiteral(
        "Usage: quillmoor cut FILE [--start T] [--end T] [--exact] [--save DIR] [--json]\n"
        "\n"
        "Copies the part of the clip from --start to the end mark into a new clip of the same type,\n"
        "without re-encoding it: every picture of the part is kept, with its sound in step.\n"
        "\n"
        "  --start T   where the part starts (T: 75, 1:15 or 0:01:15; default: the clip's start)\n"
        "  --end T     where it ends (default: the clip's end); at least 2 seconds after --start\n"
        "  --exact     start on the first picture at --start. Only the pictures from there to the\n"
        "              next key frame are re-encoded (H.264 and HEVC in .mp4 .mov .m4v .mkv, VP9 in\n"
        "              .webm .mkv), nothing when --start falls on a key frame. Other clips, and\n"
        "              every cut without --exact, start at the key frame at or before --start.\n"
        "  --save DIR  folder for the part (default: the current folder)\n"
        "  --json      one JSON object per event\n"
        "\n"
        "A cut that starts at a key frame says so in its result: \"Cut at the key frame at HH:MM:SS:\n"
        "<why>\" (and \"note\" in the JSON done event). The part is named after the clip with\n"
        "\"-Partial\" and never overwrites a file. Exit status as for every command (see --help).\n"
        "\n"
        "Example:\n"
        "  quillmoor cut holiday.mp4 --start 1:05 --end 1:40 --exact --save ~/Videos\n");
}

// Explains --exact by pointing to the cut command and then repeats the list of clips that allow
// it, since a reader of this text alone needs to know when a part falls back to the nearest key
// frame. The limits 2 and 12 are typed in here and again in helpText.
QString splitHelp()
{
    // The second marker follows a sentence on the same line, so the exit statuses run on from "a
    // done event of its own." and their line end closes the paragraph. The blank after the full
    // stop belongs to the template, as the constant starts directly with its first word.
    return QStringLiteral(
               "Usage: quillmoor split FILE --parts N [--exact] [--save DIR] [--json]\n"
               "\n"
               "Cuts the clip into N parts of about the same length without re-encoding: FILE.01.EXT,\n"
               "FILE.02.EXT, ... The parts cover the whole clip; each keeps its pictures and its sound.\n"
               "\n"
               "  --parts N   2 to 12 (a clip shorter than N seconds is refused)\n"
               "  --exact     each part starts on the picture at its mark: only the pictures from there\n"
               "              to the next key frame are re-encoded (as cut --exact). The split does so\n"
               "              wherever the clip allows it (H.264 and HEVC in .mp4 .mov .m4v .mkv, VP9\n"
               "              in .webm .mkv), with or without --exact; in other clips every part\n"
               "              starts at the key frame nearest its mark, and its notes say so\n"
               "  --save DIR  folder for the parts (default: the current folder)\n"
               "%1"
               "\n"
               "Each part's file ends with a done event of its own. %2"
               "\n"
               "Example:\n"
               "  quillmoor split talk.mp4 --parts 3 --exact --save parts\n")
        .arg(QLatin1String(kJsonOption), QLatin1String(kExitStatus));
}

// The container list is typed in and does not come from convertTypeItems: it tells what can be
// joined, not what can be converted to. A type added to the converter does not show up here.
QString joinHelp()
{
    // Both markers stand alone on their lines, with a bare line break after each. The inserted
    // strings end their own lines, so the result is an option line, a blank line, the statuses, a
    // blank line and then the example.
    return QStringLiteral(
               "Usage: quillmoor join FILE... --out FILE [--force] [--json]\n"
               "\n"
               "Puts two or more clips of one type end to end without re-encoding, in the order given\n"
               "(.avi .flv .mkv .mp4 .m4v .mov .mpg .wmv .3gp). --out keeps the clips' type.\n"
               "\n"
               "  --out FILE  the joined file; an existing file is never replaced (the join is refused)\n"
               "  --force     join clips whose frame size, codecs or sound differ; without it such a join\n"
               "              is refused, since most players stop in (or cannot open) the file\n"
               "%1"
               "\n"
               "%2"
               "\n"
               "Example:\n"
               "  quillmoor join day1.mp4 day2.mp4 --out both-days.mp4\n")
        .arg(QLatin1String(kJsonOption), QLatin1String(kExitStatus));
}

// Takes the sound types from audio::audioTypes, so a type added there appears in the usage line
// without an edit. The rates, the channel limits with their exception for mp3 and wma, and the bit
// rate range are typed in, and helpText holds a second copy of them.
QString audioHelp()
{
    // The types are joined with a bar because they stand inside the usage line, where a bar means
    // a choice: "mp3" and "aac" become "--to mp3|aac". The usage line breaks soon after the
    // marker, which leaves room for the list to grow.
    return QStringLiteral(
               "Usage: quillmoor audio FILE... --to %1 [--rate R] [--channels C]\n"
               "                 [--bitrate B] [--save DIR] [--json]\n"
               "\n"
               "Extracts the sound of each clip, or converts each sound file, into the type of --to.\n"
               "\n"
               "  --to TYPE     the sound type\n"
               "  --rate R      22050, 32000, 44100 or 48000 (Hz; default: the source's)\n"
               "  --channels C  1 to 6 (mp3 and wma: 1 or 2; default 2)\n"
               "  --bitrate B   32k to 256k (default: the source's)\n"
               "  --save DIR    folder for the outputs (default: the current folder)\n"
               "%2"
               "\n"
               "A clip's sound tracks that the type cannot hold all are named on standard error. %3"
               "\n"
               "Example:\n"
               "  quillmoor audio concert.mkv --to mp3 --bitrate 192k --save music\n")
        .arg(audio::audioTypes().join(QLatin1Char('|')), QLatin1String(kJsonOption), QLatin1String(kExitStatus));
}

// The list of sound types ends with dots because it only gives examples; it is not built from
// audio::audioTypes, which names the types the audio command writes, not those that can be read.
QString addSoundHelp()
{
    // Here the first marker is the --json line and the second the exit statuses, the same order as
    // in split, join, mp3join and rip. Texts that also insert a list put the list first and so
    // shift these two numbers, which matters when a paragraph is copied from one template to
    // another.
    return QStringLiteral(
               "Usage: quillmoor addsound CLIP --sound FILE [--save DIR] [--json]\n"
               "\n"
               "Replaces the sound of the clip with the sound file: the clip's pictures are kept as they\n"
               "are, its own sound is left out, and the new clip goes to the save folder (the clip\n"
               "itself is never changed).\n"
               "\n"
               "  --sound FILE  the sound that replaces the clip's (.mp3 .wav .aac .ogg ...)\n"
               "  --save DIR    folder for the new clip (default: the current folder)\n"
               "%1"
               "\n"
               "The new clip is done only when it holds a picture and a sound stream; otherwise nothing is\n"
               "left under its name and the job failed. %2"
               "\n"
               "Example:\n"
               "  quillmoor addsound holiday.mp4 --sound music.mp3 --save withmusic\n")
        .arg(QLatin1String(kJsonOption), QLatin1String(kExitStatus));
}

// A short text whose rules (at least two files, an .mp3 ending, no replacing) are plain words and
// are not tied to the code that applies them.
QString mp3JoinHelp()
{
    // Adjacent string literals are joined by the compiler into the one literal that QStringLiteral
    // needs. The shared constants are arrays, not literals, so they cannot be part of it and have
    // to come in through arg.
    return QStringLiteral(
               "Usage: quillmoor mp3join FILE... --out FILE [--json]\n"
               "\n"
               "Joins two or more MP3 files into one, in the order given, without re-encoding.\n"
               "\n"
               "  --out FILE  the joined file, ending with .mp3; an existing file is never replaced\n"
               "%1"
               "\n"
               "%2"
               "\n"
               "Example:\n"
               "  quillmoor mp3join side-a.mp3 side-b.mp3 --out album.mp3\n")
        .arg(QLatin1String(kJsonOption), QLatin1String(kExitStatus));
}

// Lists the output types as slideshow::outputTypeItems gives them, without the filter that
// helpContainerTypes applies to the converter's list. The default type, the picture types and the
// speed range are typed in.
QString slideshowHelp()
{
    // The speed is a number of pictures per second, so the time of one picture is its inverse: 0.2
    // gives 1 / 0.2 = 5 seconds, the lower limit 0.02 gives 50 seconds and the upper limit 5 gives
    // a fifth of a second. If the default changes, the words "five seconds a picture" must change
    // with it, and so must the default in helpText.
    return QStringLiteral(
               "Usage: quillmoor slideshow FOLDER [--fps F] [--music FILE] [--to EXT] [--save DIR] [--json]\n"
               "\n"
               "Makes a video of the folder's pictures (.jpg .jpeg .png .bmp .gif) in name order, named\n"
               "after the folder.\n"
               "\n"
               "  --fps F       pictures per second, 0.02 to 5 (default 0.2: five seconds a picture)\n"
               "  --music FILE  a sound file under the pictures\n"
               "  --to EXT      the video type, one of %1 (default .avi)\n"
               "  --save DIR    folder for the video (default: the current folder)\n"
               "%2"
               "\n"
               "%3"
               "\n"
               "Example:\n"
               "  quillmoor slideshow holiday-pictures --fps 0.5 --music song.mp3 --to mp4\n")
        .arg(slideshow::outputTypeItems().join(QLatin1Char(' ')), QLatin1String(kJsonOption),
             QLatin1String(kExitStatus));
}

// Has to explain two ways of counting: --title counts from 1, while the makemkv file name counts
// from 00, so the number in the name is one less than the title asked for. The example in the text
// shows this with title 2 and must keep to that rule.
QString ripHelp()
{
    // The defaults named here, title 1 and the mencoder engine, are the initial values of title
    // and ripEngine in Request. Changing them there means changing this text and the rip paragraph
    // of helpText.
    return QStringLiteral(
               "Usage: quillmoor rip DISC [--title N] [--engine mencoder|makemkv] [--save DIR] [--json]\n"
               "\n"
               "Rips one title of a disc: DISC is a folder that holds VIDEO_TS (a mounted disc or disc\n"
               "image, or a disc copied to the hard disk), or VIDEO_TS itself. A drive or an .iso file\n"
               "is not read as it is: mount it and name the folder.\n"
               "\n"
               "  --title N     the title, from 1 (default 1; the mencoder engine rips title 1 only)\n"
               "  --engine E    mencoder (default): the title re-encoded into dvdrip.avi;\n"
               "                makemkv: the title's streams copied into titleNN.mkv, NN counting\n"
               "                the disc's titles from 00 as makemkv does (title 2 is title01.mkv)\n"
               "  --save DIR    folder for the rip (default: the current folder)\n"
               "%1"
               "\n"
               "A rip is done only when its file holds what the title gave; a taken name gets a number.\n"
               "%2"
               "\n"
               "Example:\n"
               "  quillmoor rip /media/me/HOLIDAY --title 2 --engine makemkv --save ~/Videos\n")
        .arg(QLatin1String(kJsonOption), QLatin1String(kExitStatus));
}

// Inserts nothing: this command's usage has no --json, and the text gives no exit statuses. The
// paragraph on trusted keys is repeated in shorter form in helpText.
QString hostsHelp()
{
    return QStringLiteral(
        "Usage: quillmoor hosts --check | --trust HOST\n"
        "\n"
        "The render hosts set up with \"Render Hosts...\" in the converter window, which convert --hosts\n"
        "sends segments to.\n"
        "\n"
        "  --check       connects to each render host and shows its host key's fingerprint (SHA256,\n"
        "                as ssh-keygen -lf shows it) and whether it is trusted\n"
        "  --trust HOST  (user@host[:port]) shows the key HOST offers and stores it in the program's\n"
        "                known-hosts file\n"
        "\n"
        "A run leaves out a host whose key is not trusted, or has changed.\n"
        "\n"
        "Example:\n"
        "  quillmoor hosts --trust me@desk:22\n");
}

} // namespace

// Finds the command's row by its word and calls the function in that row. The comparison is exact,
// letter case included, so "Split" finds nothing although "split" does. A new command needs a row
// here, its paragraph in helpText and a place among the words isCommandWord accepts; with the last
// but no row, helpPointer would send the user to a help text that is empty.
QString commandHelpText(const QString &word)
{
    // Holds a function pointer and not the finished text, so a lookup builds just the one text
    // asked for, and the type and profile lists are read at the time of the call.
    struct CommandHelp {
        const char *word;
        QString (*text)();
    };
    // Static and made only of constant addresses, so it is not set up again for each call. The
    // order of the rows follows neither the Verb enum nor any other rule the lookup needs, because
    // rows are found by word.
    static const CommandHelp helps[] = {
        {"probe", probeHelp},     {"convert", convertHelp},     {"cut", cutHelp},
        {"split", splitHelp},     {"join", joinHelp},           {"audio", audioHelp},
        {"addsound", addSoundHelp}, {"mp3join", mp3JoinHelp},   {"slideshow", slideshowHelp},
        {"rip", ripHelp},         {"hosts", hostsHelp},
    };
    // A plain walk is enough for a table this small. QLatin1String compares the row's characters
    // directly, without first making a QString of them.
    for (const CommandHelp &h : helps)
        if (word == QLatin1String(h.word))
            return h.text();
    // A null QString means "no such command"; callers can test it with isEmpty, since each row's
    // function returns text.
    return {};
}

// Checks the word before quoting it, so that a mistyped command is not echoed in a hint that would
// not work: "split" gives the hint for split, "splitt" gives the general one.
QString helpPointer(const QString &word)
{
    // The word is filled in only on the branch where isCommandWord accepted it. Both branches give
    // a complete line without a line end, which is left to the caller.
    return isCommandWord(word) ? QStringLiteral("Try 'quillmoor %1 --help'.").arg(word)
                               : QStringLiteral("Try 'quillmoor --help'.");
}

// Describes the commands in short form and separately from the texts above, sharing only the
// inserted lists with them. Limits, defaults and codec tables therefore exist twice, and an edit
// to one command's help usually needs its counterpart here. The --json option and the exit
// statuses are also worded anew, because this text explains the events in full and places the
// statuses inside a paragraph.
QString helpText()
{
    // Markers %1 to %4 are the container types, the sound types, the slideshow types and the
    // profiles, in the order of the arg call. A percent sign followed by a digit is read as a
    // marker, so such a sequence cannot be used as ordinary text; the word "percent" in the JSON
    // sample is harmless. Printed lines end only at a written \n: where a literal is split without
    // one, as before "48000;" or "folder", the pieces print as one line.
    return QStringLiteral(
               "Usage: quillmoor [--help] [--version] [Qt options]\n"
               "       quillmoor COMMAND [options] FILE...\n"
               "\n"
               "Quillmoor is an audio and video converter that lives in the tray. Click its tray icon to\n"
               "convert, cut, split or join clips; right-click it to record the screen, make a video from\n"
               "pictures or rip a DVD.\n"
               "Only one Quillmoor runs at a time.\n"
               "\n"
               "Options:\n"
               "  -h, --help     show this help and exit\n"
               "  --version      show the version and exit\n"
               "Qt's own options (-platform, -display, -style, ...) are passed on to Qt.\n"
               "\n"
               "Commands (no display, no tray; they may run beside the desktop program;\n"
               "'quillmoor COMMAND --help' shows a command's own help with an example):\n"
               "  probe FILE... [--json]\n"
               "      the clip facts: container, duration, frame size, codecs, bit rates, sound rate and\n"
               "      channels; --json prints one JSON object per file\n"
               "  convert FILE... --to EXT|--profile NAME [--quality low|medium|high] [--size WxH]\n"
               "          [--codec h264|hevc|av1|vp9|h264-hw|hevc-hw] [--start T] [--end T]\n"
               "          [--cores N|--hosts] [--save DIR]\n"
               "      converts each clip, whole or from --start to --end (T: 75, 1:15 or 0:01:15); --cores N\n"
               "      encodes long clips in up to N parallel segments where the encoder gains from them,\n"
               "      and with --cores 2 or more a clip's own type is cut without re-encoding (as\n"
               "      cut --exact does, unless --codec is given); EXT is one of %1; --codec writes the picture\n"
               "      as H.264, HEVC, AV1 or VP9 where EXT holds it (.mp4 .m4v .mov: h264 hevc av1; .mkv:\n"
               "      all four; .webm: vp9 av1), keeping a 10-bit source 10-bit (not with h264); h264-hw and\n"
               "      hevc-hw encode on the VA-API device (/dev/dri/renderD*), with x264/x265 where it fails\n"
               "  cut FILE [--start T] [--end T] [--exact] [--save DIR]\n"
               "      the part from --start to --end as a clip of the same type, without re-encoding:\n"
               "      from the key frame at or before --start, or with --exact from the picture at\n"
               "      --start (see 'quillmoor cut --help')\n"
               "  split FILE --parts N [--exact] [--save DIR]\n"
               "      cuts the clip into N (2 to 12) parts without re-encoding, each starting on the\n"
               "      picture at its mark where the clip allows it (see 'quillmoor split --help')\n"
               "  join FILE... --out FILE [--force]\n"
               "      puts clips of one type end to end without re-encoding; clips whose frame size,\n"
               "      codecs or sound differ are refused (most players cannot play such a file) unless\n"
               "      --force is given\n"
               "  audio FILE... --to %2 [--rate R] [--channels C] [--bitrate B] [--save DIR]\n"
               "      extracts the sound of a clip, or converts a sound file (R: 22050, 32000, 44100, "
               "48000;\n"
               "      C: 1 to 6 (mp3 and wma: 1 or 2); B: 32k to 256k)\n"
               "  addsound CLIP --sound FILE [--save DIR]\n"
               "      a copy of the clip with its sound replaced by the sound file\n"
               "  mp3join FILE... --out FILE\n"
               "      joins MP3 files into one\n"
               "  slideshow FOLDER [--fps F] [--music FILE] [--to EXT] [--save DIR]\n"
               "      a video of the folder's pictures, F pictures per second (0.02 to 5, default 0.2),\n"
               "      EXT one of %3\n"
               "  rip DISC [--title N] [--engine mencoder|makemkv] [--save DIR]\n"
               "      one title (default 1) of a disc's folder (one holding VIDEO_TS, as a mounted disc):\n"
               "      title 1 re-encoded into dvdrip.avi (mencoder, the default), or any title copied\n"
               "      into titleNN.mkv, NN counting from 00 (makemkv)\n"
               "  hosts --check | --trust HOST\n"
               "      --check connects to each render host and shows its host key's fingerprint (SHA256, as\n"
               "      ssh-keygen -lf shows it) and whether it is trusted; --trust HOST (user@host[:port])\n"
               "      shows the key HOST offers and stores it in the program's known-hosts file. A run\n"
               "      leaves out a host whose key is not trusted, or has changed\n"
               "\n"
               "Command options:\n"
               "  --json         one JSON object per event (also when the output is not a terminal):\n"
               "                 {\"job\":N, \"event\":\"progress\"|\"done\"|\"failed\", \"state\":...,\n"
               "                  \"phase\":..., \"percent\":..., \"output\":..., \"reason\":..., \"notes\":[...]};\n"
               "                 \"state\" is pending, running, done, done_with_notes, failed or canceled,\n"
               "                 \"phase\" one of waiting, probe, encode, segment, join, copy, verify; the\n"
               "                 last event of every job is its result (done or failed; done lists its\n"
               "                 \"outputs\" with the pictures, seconds and frame size measured in them);\n"
               "                 progress also has \"remaining\" (the clip time still to encode) and,\n"
               "                 once measured, \"eta_s\" (seconds still to wait); a command that cannot\n"
               "                 run at all (a usage error) prints a failed event of job 0\n"
               "  --save DIR     folder for the outputs (default: the current folder)\n"
               "  --profile NAME one of: %4\n"
               "  --hosts        convert: every core here and the slots of the render hosts set up with\n"
               "                 \"Render Hosts...\" in the converter window\n"
               "  --             every argument after it is a FILE, even one starting with \"-\"\n"
               "Outputs never overwrite a file: a taken name gets a number, and the name is taken at once, so\n"
               "two runs never share one. An output is done only when it holds what it should (its pictures,\n"
               "its sound, both ends playable); otherwise it is deleted and the job failed. A clip shorter\n"
               "than it says gives a done output with the note \"the clip ends at X s of Y\". A start that\n"
               "cannot fit on the disk is refused; a disk that fills fails the job. The windows' settings are not\n"
               "changed. Exit status: 0 every output done, 1 some failed, 2 usage error, 130 interrupted\n"
               "(Ctrl+C or SIGTERM cancel the work and delete unfinished outputs).\n"
               "\n"
               "Environment:\n"
               "  QUILLMOOR_ROOT           folder that holds the work folders (zStore/) instead of the home "
               "folder\n"
               "  QUILLMOOR_SYSTEM_FOLDER  folder of the tool adapters instead of the tools/ folder beside "
               "the "
               "program\n"
               "\n"
               "Files:\n"
               "  $XDG_CONFIG_HOME/quillmoor/          settings (default ~/.config/quillmoor/)\n"
               "  $XDG_DATA_HOME/quillmoor/pxtemp/     recent folders and intermediate files\n"
               "  ~/zStore/                            the default work folders\n")
        .arg(helpContainerTypes(), audio::audioTypes().join(QLatin1Char('|')),
             slideshow::outputTypeItems().join(QLatin1Char(' ')), profileNames().join(QStringLiteral(", ")));
}

} // namespace qm::cli
