/*
 * Turns the words of a command line into a filled Request, a wish for help, or one error text.
 * parseArguments() settles the command first, because both the table of allowed options and the
 * meaning of --to depend on it. It then walks the remaining words, checks each option against the
 * table and hands it to Parser::take(), which validates the value and stores it. Rules that span
 * several options or count the files wait for Parser::checkWhole(), so options may come in any
 * order. The first failure ends the parse.
 */
#include "cli/cliargs.h"

#include "core/audiocommands.h"
#include "core/convertoptions.h"
#include "core/requests.h"
#include "core/slideshowrules.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace qm::cli
{

namespace
{

// Marks the device profiles in convertTypeItems(); profileNames() strips it and profileItem() puts
// it back, so r.convertType holds the full list item.
const QString kDevicePrefix = QStringLiteral("(Device) ");

struct VerbName {
    const char *word;
    Verb verb;
};
// Read in both directions, word to verb and verb to word. A verb without a row cannot be typed,
// and commandWord() gives an empty string for it.
const VerbName kVerbs[] = {{"probe", Verb::Probe},         {"convert", Verb::Convert},
                           {"cut", Verb::Cut},             {"split", Verb::Split},
                           {"join", Verb::Join},           {"audio", Verb::Audio},
                           {"mp3join", Verb::Mp3Join},     {"slideshow", Verb::Slideshow},
                           {"hosts", Verb::Hosts},         {"addsound", Verb::AddSound},
                           {"rip", Verb::Rip}};

// Which commands take an option.
enum VerbBit : unsigned {
    // Each bit is derived from the Verb value, and parseArguments() builds the same shift from
    // r.verb to test it. The Verb values must therefore stay below the number of bits in an
    // unsigned.
    Probe = 1u << int(Verb::Probe),
    Convert = 1u << int(Verb::Convert),
    Split = 1u << int(Verb::Split),
    Join = 1u << int(Verb::Join),
    Audio = 1u << int(Verb::Audio),
    Mp3Join = 1u << int(Verb::Mp3Join),
    Slideshow = 1u << int(Verb::Slideshow),
    Hosts = 1u << int(Verb::Hosts),
    Cut = 1u << int(Verb::Cut),
    AddSound = 1u << int(Verb::AddSound),
    Rip = 1u << int(Verb::Rip),
    // Has every bit set, so an option marked with it passes the test for any command.
    All = ~0u,
};

// name is written without the leading dashes. takesValue decides whether the parser consumes a
// value or refuses one, and verbs is a mask of VerbBit values.
struct OptionSpec {
    const char *name;
    bool takesValue;
    unsigned verbs;
};
// A new option needs a row here and a branch in Parser::take(): without the row it is refused as
// unknown, and without the branch it is accepted but sets nothing.
const OptionSpec kOptions[] = {
    {"json", false, All},       {"to", true, Convert | Audio | Slideshow},
    {"profile", true, Convert}, {"quality", true, Convert},
    {"size", true, Convert},    {"start", true, Convert | Cut},
    {"end", true, Convert | Cut}, {"cores", true, Convert},
    {"hosts", false, Convert},
    {"save", true, Convert | Cut | Split | Audio | Slideshow | AddSound | Rip},
    {"parts", true, Split},     {"out", true, Join | Mp3Join},
    {"rate", true, Audio},      {"channels", true, Audio},
    {"bitrate", true, Audio},   {"fps", true, Slideshow},
    {"music", true, Slideshow}, {"check", false, Hosts},
    {"trust", true, Hosts},     {"exact", false, Cut | Split},
    {"force", false, Join},     {"codec", true, Convert},
    {"sound", true, AddSound},  {"title", true, Rip},
    {"engine", true, Rip},
};

// Matches the whole name with its case, so "--Size" and abbreviations are unknown. The pointer
// leads into the static table and stays valid; null means there is no such option.
const OptionSpec *findOption(const QString &name)
{
    for (const OptionSpec &o : kOptions)
        if (name == QLatin1String(o.name))
            return &o;
    return nullptr;
}


// Empty text, "3.5" and numbers beyond the range of int all give nullopt. Limits such as 1 to 6
// are left to the caller.
std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// The containers of the converter's type list, without the device profiles.
QStringList containerTypes()
{
    QStringList out;
    for (const QString &item : convertTypeItems())
        if (item.startsWith(QLatin1Char('.')))
            out << item;
    return out;
}

// ".mp4" of "mp4", ".MP4" or ".mp4" when it is one of the list.
std::optional<QString> typeOf(const QString &text, const QStringList &types)
{
    QString t = text.trimmed().toLower();
    if (!t.startsWith(QLatin1Char('.')))
        t.prepend(QLatin1Char('.'));
    // The lookup is exact after lower-casing, so an entry of types is found only if it is
    // lower-case and starts with a dot.
    return types.contains(t) ? std::optional<QString>(t) : std::nullopt;
}

// Drops all white space and lower-cases the rest, so that "My Player" and "myplayer" compare
// equal.
QString squeezed(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (!c.isSpace())
            out += c.toLower();
    return out;
}

// The quality words and the size-favour item each stands for (the average file size of its row).
std::optional<QString> sizeFavorOf(const QString &quality)
{
    const QStringList items = sizeFavorItems();
    const QString q = quality.trimmed().toLower();
    const QString prefix = q == QLatin1String("low")      ? QStringLiteral("Fair")
                           : q == QLatin1String("medium") ? QStringLiteral("Medium")
                           : q == QLatin1String("high")   ? QStringLiteral("High")
                                                          : QString();
    // Needed before the loop: an empty prefix matches every item, so an unknown word would pick
    // the first "Average" row.
    if (prefix.isEmpty())
        return std::nullopt;
    for (const QString &item : items)
        if (item.startsWith(prefix) && item.contains(QLatin1String("Average")))
            return item;
    return std::nullopt;
}

// How many sound channels an audio type can carry.
int maxChannels(const QString &type)
{
    // Types other than these two get 6, an empty one included, so checkWhole() refuses a missing
    // type before it asks.
    return type == QLatin1String("mp3") || type == QLatin1String("wma") ? 2 : 6;
}

// Compared as text, not as numbers: "44100" is found, "44.1k" or "044100" is not.
const QStringList kRates = {QStringLiteral("22050"), QStringLiteral("32000"), QStringLiteral("44100"),
                            QStringLiteral("48000")};
const QStringList kBitrates = {QStringLiteral("32k"),  QStringLiteral("64k"),  QStringLiteral("96k"),
                               QStringLiteral("128k"), QStringLiteral("160k"), QStringLiteral("192k"),
                               QStringLiteral("224k"), QStringLiteral("256k")};

// Holds the result while it is built up. Its methods return false once something is wrong, with
// the reason in parsed.error; an empty error means that the line has been accepted so far.
class Parser
{
public:
    Parsed parsed;

    // Keeps the first reason and ignores later ones. The constant false lets a check report and
    // leave in one statement.
    bool fail(const QString &why)
    {
        if (parsed.error.isEmpty())
            parsed.error = why;
        return false;
    }

    // Expects a name that parseArguments() has already found in kOptions, allowed for the command
    // and not seen before. For an option without a value, value is empty. Returns false with the
    // error set when the value is refused.
    bool take(const QString &name, const QString &value, QHash<QString, QString> &given)
    {
        Request &r = parsed.request;
        // Remembers that the option was typed, which the request alone cannot tell: --to and
        // --profile both write convertType, and checkWhole() has to know which of them it was.
        given.insert(name, value);
        if (name == QLatin1String("json")) {
            r.json = true;
        } else if (name == QLatin1String("to")) {
            return takeType(value);
        } else if (name == QLatin1String("profile")) {
            const std::optional<QString> item = profileItem(value);
            if (!item)
                return fail(QStringLiteral("there is no profile named \"%1\"; the profiles are: %2")
                                .arg(value, profileNames().join(QStringLiteral(", "))));
            r.convertType = *item;
        } else if (name == QLatin1String("quality")) {
            const std::optional<QString> favor = sizeFavorOf(value);
            if (!favor)
                return fail(QStringLiteral("--quality takes low, medium or high, not \"%1\"").arg(value));
            r.sizeFavor = *favor;
        } else if (name == QLatin1String("codec")) {
            const std::optional<VideoCodec> codec = codecOfWord(value);
            // A word that stands for TypeDefault is refused like an unknown one, so a stored codec
            // is always a definite choice.
            if (!codec || *codec == VideoCodec::TypeDefault)
                return fail(QStringLiteral("--codec takes h264, hevc, av1 or vp9 (h264-hw, hevc-hw on the "
                                           "machine's VA-API device), not \"%1\"")
                                .arg(value));
            // Stores the codec's own word instead of the typed text. checkWhole() reads it back
            // with codecOfWord() and dereferences the result in its messages, so the word must be
            // one that codecOfWord() knows.
            r.codec = codecWord(*codec);
        } else if (name == QLatin1String("size")) {
            const std::optional<QString> size = req::frameSizeOf(value);
            if (!size)
                return fail(QStringLiteral("--size takes a frame size WxH of even numbers from 16 to 8192, "
                                           "such as 640x360, not \"%1\"")
                                .arg(value));
            r.framePreset = *size;
        } else if (name == QLatin1String("start") || name == QLatin1String("end")) {
            // Both ends share the parsing and the message; the name then selects the field. Their
            // order is checked in checkWhole(), as --end may come before --start.
            const std::optional<qint64> t = parseTime(value);
            if (!t)
                return fail(
                    QStringLiteral("--%1 takes a time in whole seconds, as 75, 1:15 or 0:01:15, not \"%2\"")
                        .arg(name, value));
            (name == QLatin1String("start") ? r.startSeconds : r.endSeconds) = *t;
        } else if (name == QLatin1String("cores")) {
            const std::optional<int> n = wholeNumber(value);
            if (!n || *n < 1 || *n > 6)
                return fail(QStringLiteral("--cores takes a number from 1 to 6, not \"%1\"").arg(value));
            r.cores = *n;
        } else if (name == QLatin1String("hosts")) {
            r.hosts = true;
        } else if (name == QLatin1String("exact")) {
            r.exact = true;
        } else if (name == QLatin1String("force")) {
            r.force = true;
        } else if (name == QLatin1String("save")) {
            if (value.isEmpty())
                return fail(QStringLiteral("--save takes a folder"));
            // Paths are stored untrimmed, here and for --out, --sound and --music, because blanks
            // can belong to a file name.
            r.saveFolder = value;
        } else if (name == QLatin1String("parts")) {
            const std::optional<int> n = wholeNumber(value);
            if (!n || *n < 2 || *n > 12)
                return fail(QStringLiteral("--parts takes a number from 2 to 12, not \"%1\"").arg(value));
            r.parts = *n;
        } else if (name == QLatin1String("out")) {
            if (value.isEmpty())
                return fail(QStringLiteral("--out takes a file name"));
            r.output = value;
        } else if (name == QLatin1String("rate")) {
            if (!kRates.contains(value.trimmed()))
                return fail(QStringLiteral("--rate takes one of %1 (Hz), not \"%2\"")
                                .arg(kRates.join(QStringLiteral(", ")), value));
            r.rate = value.trimmed();
        } else if (name == QLatin1String("channels")) {
            const std::optional<int> n = wholeNumber(value);
            if (!n || *n < 1 || *n > 6)
                return fail(QStringLiteral("--channels takes a number from 1 to 6, not \"%1\"").arg(value));
            r.channels = *n;
        } else if (name == QLatin1String("bitrate")) {
            // The suffix is optional and its case is free: "128", "128K" and "128k" all become
            // "128k", the form kBitrates lists.
            QString b = value.trimmed().toLower();
            if (!b.endsWith(QLatin1Char('k')))
                b += QLatin1Char('k');
            if (!kBitrates.contains(b))
                return fail(QStringLiteral("--bitrate takes one of %1, not \"%2\"")
                                .arg(kBitrates.join(QStringLiteral(", ")), value));
            r.bitrate = b;
        } else if (name == QLatin1String("fps")) {
            bool ok = false;
            const double fps = value.trimmed().toDouble(&ok);
            // Works in hundredths of a picture per second: 0.02 gives 2 and 5 gives 500. Rounding
            // matters, since 0.29 * 100 is slightly below 29 in binary and truncation would give
            // 28. Text that is no number, and "nan" or "inf", become 0, which must stay below
            // kFpsMin to be refused.
            const long position = ok && std::isfinite(fps) ? std::lround(fps * 100) : 0;
            if (position < slideshow::kFpsMin || position > slideshow::kFpsMax)
                return fail(
                    QStringLiteral("--fps takes 0.02 to 5 pictures per second, not \"%1\"").arg(value));
            r.frameRateText = slideshow::frameRateText(int(position));
        } else if (name == QLatin1String("check")) {
            r.checkHosts = true;
        } else if (name == QLatin1String("trust")) {
            if (value.trimmed().isEmpty())
                return fail(QStringLiteral("--trust takes a host as user@host[:port]"));
            r.trustHost = value.trimmed();
        } else if (name == QLatin1String("sound")) {
            if (value.isEmpty())
                return fail(QStringLiteral("--sound takes a sound file"));
            r.soundFile = value;
        } else if (name == QLatin1String("title")) {
            const std::optional<int> n = wholeNumber(value);
            if (!n || *n < 1 || *n > 99)
                return fail(QStringLiteral("--title takes a title number from 1 to 99, not \"%1\"").arg(value));
            r.title = *n;
        } else if (name == QLatin1String("engine")) {
            // Lower-cased before the comparison and stored that way, so "MakeMKV" becomes
            // "makemkv".
            const QString e = value.trimmed().toLower();
            if (e != QLatin1String("mencoder") && e != QLatin1String("makemkv"))
                return fail(QStringLiteral("--engine takes mencoder or makemkv, not \"%1\"").arg(value));
            r.ripEngine = e;
        } else if (name == QLatin1String("music")) {
            if (value.isEmpty())
                return fail(QStringLiteral("--music takes a sound file"));
            r.musicFile = value;
        }
        return true;
    }

    // Relies on r.verb being set before any option is read. For audio the bare word goes to
    // audioType; the other commands store a dotted type in convertType.
    bool takeType(const QString &value)
    {
        Request &r = parsed.request;
        if (r.verb == Verb::Audio) {
            // No dot is added here, unlike in typeOf(): the word must match an entry of
            // audioTypes() as it is.
            const QString t = value.trimmed().toLower();
            if (!audio::audioTypes().contains(t))
                return fail(QStringLiteral("audio --to takes one of %1, not \"%2\"")
                                .arg(audio::audioTypes().join(QStringLiteral(", ")), value));
            r.audioType = t;
            return true;
        }
        // The table lets --to through for convert, audio and slideshow; audio has returned above,
        // so the second list is the one for convert.
        const QStringList types = r.verb == Verb::Slideshow ? slideshow::outputTypeItems() : containerTypes();
        const std::optional<QString> t = typeOf(value, types);
        if (!t)
            return fail(QStringLiteral("%1 --to takes one of %2, not \"%3\"")
                            .arg(commandWord(r.verb), types.join(QStringLiteral(" ")), value));
        r.convertType = *t;
        return true;
    }

    // The checks of the whole line, once every option was read.
    bool checkWhole(const QHash<QString, QString> &given)
    {
        Request &r = parsed.request;
        const int n = int(r.files.size());
        const QString verb = commandWord(r.verb);
        // There is no default branch, so a compiler that warns about unhandled enumerators can
        // point out a verb added without its checks.
        switch (r.verb) {
        case Verb::Probe:
            if (n < 1)
                return fail(QStringLiteral("probe needs at least one FILE"));
            break;
        case Verb::Convert:
            if (n < 1)
                return fail(QStringLiteral("convert needs at least one FILE"));
            // Equal answers mean that both or neither were given, and one comparison refuses the
            // two cases.
            if (given.contains(QStringLiteral("to")) == given.contains(QStringLiteral("profile")))
                return fail(QStringLiteral("convert needs either --to EXT or --profile NAME"));
            // Runs after all options are read, so --codec may stand before --to. For a profile the
            // message differs, because naming other containers would not help there.
            if (!r.codec.isEmpty() &&
                !typeHolds(r.convertType, codecOfWord(r.codec).value_or(VideoCodec::H264)))
                return fail(given.contains(QStringLiteral("profile"))
                                ? QStringLiteral("a profile keeps its own codec: --codec goes with --to")
                                : QStringLiteral("%1 cannot hold %2: --codec %3 goes with --to %4")
                                      .arg(r.convertType, codecItem(*codecOfWord(r.codec)), r.codec,
                                           typesHolding(*codecOfWord(r.codec)).join(QStringLiteral(", "))));
            if (r.hosts && given.contains(QStringLiteral("cores")))
                return fail(QStringLiteral("--cores and --hosts exclude each other"));
            // Compared only when both ends are given. With --start 10, --end 11 is refused and
            // --end 12 passes; an end before the start gives a negative difference and is refused
            // too.
            if (r.startSeconds && r.endSeconds && *r.endSeconds - *r.startSeconds < 2)
                return fail(QStringLiteral("--end must come at least 2 seconds after --start"));
            break;
        case Verb::Cut:
            if (n != 1)
                return fail(QStringLiteral("cut takes exactly one FILE"));
            if (!r.startSeconds && !r.endSeconds)
                return fail(QStringLiteral("cut needs --start T, --end T or both"));
            if (r.startSeconds && r.endSeconds && *r.endSeconds - *r.startSeconds < 2)
                return fail(QStringLiteral("--end must come at least 2 seconds after --start"));
            break;
        case Verb::Split:
            if (n != 1)
                return fail(QStringLiteral("split takes exactly one FILE"));
            // take() stores nothing but 2 to 12, so 0 here means that --parts was not given.
            if (r.parts == 0)
                return fail(QStringLiteral("split needs --parts N (2 to 12)"));
            break;
        case Verb::Join:
        case Verb::Mp3Join:
            if (n < 2)
                return fail(verb + QStringLiteral(" needs at least two FILEs"));
            if (r.output.isEmpty())
                return fail(verb + QStringLiteral(" needs --out FILE"));
            break;
        case Verb::Audio:
            if (n < 1)
                return fail(QStringLiteral("audio needs at least one FILE"));
            if (r.audioType.isEmpty())
                return fail(QStringLiteral("audio needs --to TYPE (%1)")
                                .arg(audio::audioTypes().join(QLatin1Char('|'))));
            // Comes after the check for a missing type, which maxChannels() cannot notice. take()
            // admits up to 6 channels for any type, so "--to mp3 --channels 6" gets as far as this
            // line and fails here, as mp3 has a limit of 2.
            if (r.channels > maxChannels(r.audioType))
                return fail(QStringLiteral("%1 carries at most %2 channels")
                                .arg(r.audioType)
                                .arg(maxChannels(r.audioType)));
            break;
        case Verb::Slideshow:
            if (n != 1)
                return fail(QStringLiteral("slideshow takes exactly one FOLDER"));
            break;
        case Verb::AddSound:
            if (n != 1)
                return fail(QStringLiteral("addsound takes exactly one CLIP"));
            if (r.soundFile.isEmpty())
                return fail(QStringLiteral("addsound needs --sound FILE"));
            break;
        case Verb::Rip:
            if (n != 1)
                return fail(QStringLiteral("rip takes exactly one DISC (a folder that holds VIDEO_TS, or "
                                           "VIDEO_TS itself)"));
            break;
        case Verb::Hosts:
            if (n > 0)
                return fail(QStringLiteral("hosts takes no FILE"));
            // Same pattern as for --to and --profile: the sides are equal when both or neither
            // were given. take() refuses a blank host, so an empty trustHost means no --trust.
            if (r.checkHosts == !r.trustHost.isEmpty())
                return fail(QStringLiteral("hosts needs either --check or --trust HOST"));
            break;
        }
        return true;
    }
};

} // namespace

// Used for the wording of error messages; a verb that has no row in kVerbs gives an empty string.
QString commandWord(Verb verb)
{
    for (const VerbName &v : kVerbs)
        if (v.verb == verb)
            return QString::fromLatin1(v.word);
    return {};
}

// The comparison is exact, so "Probe" is not a command.
bool isCommandWord(const QString &word)
{
    for (const VerbName &v : kVerbs)
        if (word == QLatin1String(v.word))
            return true;
    return false;
}

// args starts with the command word, without the program's name. The caller should look at help
// and error before using the request, which is only partly filled when the parse stopped early.
Parsed parseArguments(const QStringList &args)
{
    Parser p;
    Request &r = p.parsed.request;
    // Tested before the command, so that --help works alone and beside an unknown command.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        p.parsed.help = true;
        return p.parsed;
    }
    if (args.isEmpty() || !isCommandWord(args.first())) {
        p.fail(args.isEmpty() ? QStringLiteral("no command given")
                              : QStringLiteral("unknown command \"%1\"").arg(args.value(0)));
        return p.parsed;
    }
    // isCommandWord() has searched the same table, so one row is certain to match.
    for (const VerbName &v : kVerbs)
        if (args.first() == QLatin1String(v.word))
            r.verb = v.verb;
    // Defaults go in before the options are read, so that take() simply overwrites them.
    r.framePreset = QStringLiteral("Same as original");
    r.sizeFavor = sizeFavorOf(QStringLiteral("medium")).value_or(QString());
    r.frameRateText = slideshow::kDefaultFrameRateText;
    // Makes --to optional for slideshow; convert gets no default type, and checkWhole() insists on
    // --to or --profile.
    if (r.verb == Verb::Slideshow)
        r.convertType = QStringLiteral(".avi");

    QHash<QString, QString> given;
    bool filesOnly = false;
    // Index 0 is the command. The body moves i on by itself when an option takes the next word as
    // its value.
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Files and options may be mixed freely. A lone "-" enters this branch to get its own
        // message, but after "--" it is an ordinary file name.
        if (filesOnly || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            if (a == QLatin1String("-") && !filesOnly) {
                p.fail(QStringLiteral("\"-\" (standard input) is not supported: name a file"));
                return p.parsed;
            }
            r.files << a;
            continue;
        }
        // Only the first "--" is consumed; a later one counts as a file, because filesOnly is
        // tested first.
        if (a == QLatin1String("--")) {
            filesOnly = true;
            continue;
        }
        if (!a.startsWith(QLatin1String("--"))) {
            p.fail(
                QStringLiteral("unknown option \"%1\" (a file whose name starts with \"-\" goes after \"--\" "
                               "or as ./%1)")
                    .arg(a));
            return p.parsed;
        }
        // Splits at the first "=", so "--out=a=b.mp4" keeps "a=b.mp4" as its value. For
        // "--size=640x360" eq is 6 and mid(2, 4) gives "size"; without "=" the length -1 takes the
        // rest of the word.
        const int eq = a.indexOf(QLatin1Char('='));
        const QString name = a.mid(2, eq < 0 ? -1 : eq - 2);
        const OptionSpec *spec = findOption(name);
        if (!spec) {
            p.fail(QStringLiteral("unknown option \"--%1\"").arg(name));
            return p.parsed;
        }
        // The same shift as in VerbBit. It runs before the value is read, so a misplaced option is
        // reported as such and not for its value.
        if (!(spec->verbs & (1u << int(r.verb)))) {
            p.fail(QStringLiteral("--%1 does not apply to %2").arg(name, commandWord(r.verb)));
            return p.parsed;
        }
        // A repeated option is an error; otherwise the last one would silently win.
        if (given.contains(name)) {
            p.fail(QStringLiteral("--%1 is given twice").arg(name));
            return p.parsed;
        }
        QString value;
        if (spec->takesValue) {
            // "--save=" yields an empty value rather than "needs a value"; take() then refuses it.
            if (eq >= 0) {
                value = a.mid(eq + 1);
            } else if (i + 1 < args.size()) {
                // The next word is taken whatever it looks like, even with leading dashes, and ++i
                // keeps the loop from reading it again as a file or an option.
                value = args.at(++i);
            } else {
                p.fail(QStringLiteral("--%1 needs a value").arg(name));
                return p.parsed;
            }
        } else if (eq >= 0) {
            p.fail(QStringLiteral("--%1 takes no value").arg(name));
            return p.parsed;
        }
        if (!p.take(name, value, given))
            return p.parsed;
    }
    // The returned bool can be dropped, because a failure is already recorded in parsed.error.
    p.checkWhole(given);
    return p.parsed;
}

// Keeps the order of convertTypeItems(), which is also the order shown in the message for an
// unknown profile.
QStringList profileNames()
{
    QStringList out;
    for (const QString &item : convertTypeItems())
        if (item.startsWith(kDevicePrefix))
            out << item.mid(kDevicePrefix.size());
    return out;
}

// Takes the name with or without the prefix, ignoring case and blanks in the name itself; the
// prefix must be typed exactly. What comes back is the list's own spelling, not the typed one.
std::optional<QString> profileItem(const QString &name)
{
    const QString wanted = squeezed(name.startsWith(kDevicePrefix) ? name.mid(kDevicePrefix.size()) : name);
    if (wanted.isEmpty())
        return std::nullopt;
    for (const QString &profile : profileNames())
        if (squeezed(profile) == wanted)
            return kDevicePrefix + profile;
    return std::nullopt;
}

// Accepts S, M:S and H:M:S and returns seconds. Signs, fractions and empty text do not match and
// give nullopt.
std::optional<qint64> parseTime(const QString &text)
{
    // The hour group sits inside the minute group, so "1:15" reads as minutes and seconds. The
    // digit limits also keep the sum far inside qint64.
    static const QRegularExpression form(QStringLiteral("^(?:(?:(\\d{1,4}):)?(\\d{1,6}):)?(\\d{1,9})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // A group that took no part is captured as an empty string, which converts to 0.
    const qint64 h = m.captured(1).toLongLong();
    const qint64 min = m.captured(2).toLongLong();
    const qint64 s = m.captured(3).toLongLong();
    // Minutes and seconds after a colon stay below 60; a bare number may be any count of seconds.
    if ((m.hasCaptured(2) && s >= 60) || (m.hasCaptured(1) && min >= 60))
        return std::nullopt;
    // "0:01:15" gives 0 + 60 + 15 = 75. Without an hour the minutes may pass 59: "90:00" gives
    // 5400, while "1:90:00" has been refused above.
    return h * 3600 + min * 60 + s;
}

} // namespace qm::cli
