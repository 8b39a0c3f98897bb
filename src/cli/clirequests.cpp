/*
 * Translates a parsed command into the request records the program's runs are described by.
 * requestsOf builds a short-lived RequestMaker, whose make() picks the verb and fills one request
 * per named file, or a single one for the two joins. Paths are made absolute against the setup's
 * current folder, so the requests no longer depend on where the command was given. Type rules for
 * the joins are checked here too: a broken one comes back as usageError with no request in the
 * list. Nothing is run or written.
 */
#include "cli/clirequests.h"

#include "core/audiocommands.h"
#include "core/pathrules.h"
#include "core/videocodecs.h"

#include <QDir>

namespace qm::cli
{

namespace
{

const QString kDeviceItemPrefix = QStringLiteral("(Device) ");

// The types a join puts together without re-encoding, each with the types of its family.
const QList<QStringList> kJoinFamilies = {
    {QStringLiteral(".avi")},
    {QStringLiteral(".flv")},
    {QStringLiteral(".mkv")},
    {QStringLiteral(".mp4"), QStringLiteral(".m4v"), QStringLiteral(".mov")},
    {QStringLiteral(".mpg"), QStringLiteral(".mpeg")},
    {QStringLiteral(".wmv"), QStringLiteral(".asf")},
    {QStringLiteral(".3gp"), QStringLiteral(".3g2")},
};

// Tells just whether the type stands in some family, in upper or lower case. Sharing a family is
// not enough for a join: joinProblem also wants the same extension, so .mp4 with .mov is turned
// down.
bool joinable(const QString &extension)
{
    for (const QStringList &family : kJoinFamilies)
        if (family.contains(extension.toLower()))
            return true;
    return false;
}

// Holds references to the command and the setup, so both must outlive it; requestsOf uses it
// within one expression.
class RequestMaker
{
public:
    RequestMaker(const Request &command, const RequestSetup &setup) : c(command), s(setup) {}

    QString absolute(const QString &path) const
    {
        // An absolute path keeps its place and a relative one hangs on the setup's folder: with
        // /v/in as that folder, "../a.avi" becomes /v/a.avi.
        return QDir::cleanPath(QDir(s.currentFolder).absoluteFilePath(path));
    }
    QString saveFolder() const
    {
        // No folder given means the current one. The "." is resolved by absolute() and cleaned
        // away, so it does not show up in the request.
        return withTrailingSlash(absolute(c.saveFolder.isEmpty() ? QStringLiteral(".") : c.saveFolder));
    }
    req::TimeRange range() const
    {
        req::TimeRange r;
        // A missing start means the beginning of the clip; the end is passed on as it was given.
        r.startSeconds = c.startSeconds.value_or(0);
        r.endSeconds = c.endSeconds;
        return r;
    }
    bool soundOnly(const QString &path) const
    {
        // The setup's own test, when there is one, takes precedence over the guess from the file
        // name.
        return s.soundOnly ? s.soundOnly(path) : isSoundFileName(path);
    }

    req::ConvertRequest convert(const QString &file) const
    {
        req::ConvertRequest r;
        r.source = absolute(file);
        r.saveFolder = saveFolder();
        r.deviceProfile = c.convertType.startsWith(kDeviceItemPrefix);
        // "(Device) " marks a device profile: for "(Device) Phone" the type becomes "Phone" and
        // deviceProfile is true. Other texts are passed on whole as the output type.
        r.outputType = r.deviceProfile ? c.convertType.mid(kDeviceItemPrefix.size()) : c.convertType;
        const auto quality = req::qualityOf(c.sizeFavor);
        // A size word qualityOf does not know falls back to medium quality and average size,
        // without an error.
        r.quality = quality ? quality->first : req::Quality::Medium;
        r.fileSize = quality ? quality->second : req::FileSize::Average;
        // An empty codec and an unknown codec word both end as the type's default, so a misspelt
        // word is not reported from here.
        r.codec = c.codec.isEmpty() ? VideoCodec::TypeDefault : codecOfWord(c.codec).value_or(VideoCodec::TypeDefault);
        if (isHardwareCodec(r.codec))
            r.renderDevice = s.renderDevice;
        // A preset counts as a frame size when it has a small "x" in it, as 640x360 does; for
        // other texts the size stays empty.
        r.frameSize = c.framePreset.contains(QLatin1Char('x')) ? c.framePreset : QString();
        r.range = range();
        r.cores = c.cores;
        if (c.hosts) {
            // As the core choice "All cores + render hosts (N slots)": every core here and every
            // host slot.
            r.renderHosts = s.renderHosts;
            r.renderHostsKey = s.renderHostsKey;
            // Replaces the core count set above, so with render hosts the command's own number has
            // no effect.
            r.cores = hosts::renderHostSegments(s.coreCount, s.renderHosts);
        }
        return r;
    }

    req::SoundRequest sound(const QString &file) const
    {
        req::SoundRequest r;
        r.source = absolute(file);
        // Decides the kind of run: a sound file is converted, while anything else has its sound
        // extracted. The test gets the absolute path, so a check that opens the file finds it from
        // any working folder.
        r.kind = soundOnly(r.source) ? req::SoundRequest::Kind::Convert : req::SoundRequest::Kind::Extract;
        r.saveFolder = saveFolder();
        r.outputType = c.audioType;
        r.sampleRate = c.rate;
        r.bitrate = c.bitrate;
        r.channels = c.channels;
        return r;
    }

    CliRequests make() const
    {
        CliRequests out;
        QList<req::Request> &list = out.requests;
        // The switch has no default, so compilers that warn about unhandled enum values can point
        // here when a verb is added. A verb with an empty file list gives an empty request list,
        // not an error.
        switch (c.verb) {
        case Verb::Convert:
            for (const QString &file : c.files)
                list << convert(file);
            break;
        case Verb::Cut:
            for (const QString &file : c.files)
                list << req::CutRequest{absolute(file), saveFolder(), range(), c.exact};
            break;
        case Verb::Split:
            for (const QString &file : c.files)
                list << req::SplitRequest{absolute(file), saveFolder(), c.parts, c.exact};
            break;
        case Verb::Audio:
            for (const QString &file : c.files)
                list << sound(file);
            break;
        case Verb::AddSound:
            // The same sound file goes with every clip named in the command.
            for (const QString &file : c.files)
                list << req::AddSoundRequest{absolute(file), absolute(c.soundFile), saveFolder()};
            break;
        case Verb::Rip:
            for (const QString &file : c.files) {
                req::RipRequest r;
                r.disc = absolute(file);
                r.title = c.title;
                // The engine word is compared exactly, and any other text, an empty one included,
                // selects Mencoder.
                r.engine = c.ripEngine == QLatin1String("makemkv") ? req::RipRequest::Engine::Makemkv
                                                                   : req::RipRequest::Engine::Mencoder;
                r.saveFolder = saveFolder();
                list << r;
            }
            break;
        case Verb::Slideshow:
            // The files of this verb are picture folders, and each becomes a slideshow of its own.
            for (const QString &file : c.files) {
                req::SlideshowRequest r;
                r.pictureFolder = withTrailingSlash(absolute(file));
                r.saveFolder = saveFolder();
                r.outputType = c.convertType;
                r.frameRate = c.frameRateText;
                // An empty name has to stay empty: absolute() would turn it into the current
                // folder, and the request would seem to have music.
                r.musicFile = c.musicFile.isEmpty() ? QString() : absolute(c.musicFile);
                list << r;
            }
            break;
        case Verb::Join:
            // The check runs first, and join() is called when it found nothing, so a refused
            // command leaves the list empty.
            out.usageError = joinProblem();
            if (out.usageError.isEmpty())
                list << join();
            break;
        case Verb::Mp3Join: {
            req::Mp3JoinRequest r;
            for (const QString &file : c.files)
                r.files << absolute(file);
            r.output = absolute(c.output);
            // The folder comes from the output path, not from the command's save folder: for
            // /v/out/all.mp3 it is the folder /v/out. Join requests do the same.
            r.saveFolder = withTrailingSlash(folderPart(r.output));
            if (extensionOf(r.output).compare(QLatin1String(".mp3"), Qt::CaseInsensitive) != 0)
                out.usageError = QStringLiteral("mp3join writes an MP3 file: --out must end with .mp3.");
            else
                list << r;
            break;
        }
        case Verb::Probe:
        // These two verbs make no request, so the caller gets an empty list and an empty
        // usageError and must handle them itself.
        case Verb::Hosts:
            break;
        }
        return out;
    }

    // Clips keep the order of the command line. The types are not looked at again, so joinProblem
    // has to have passed before.
    req::JoinRequest join() const
    {
        req::JoinRequest r;
        for (const QString &file : c.files)
            r.clips << absolute(file);
        r.output = absolute(c.output);
        r.saveFolder = withTrailingSlash(folderPart(r.output));
        r.force = c.force;
        return r;
    }

    // A join puts clips of one type together into that type.
    QString joinProblem() const
    {
        const QString types = QStringLiteral("(.avi .flv .mkv .mp4 .m4v .mov .mpg .wmv .3gp)");
        // value(0) gives an empty string for an empty list, where at(0) would be out of range.
        const QString first = absolute(c.files.value(0));
        const QString ext = extensionOf(first);
        if (!joinable(ext))
            return QStringLiteral("join takes clips of one of these types %1: %2 is of none of them.")
                .arg(types, namePart(first));
        // Each clip is compared with the first one, ignoring case: a.mp4 and b.MP4 go together,
        // and the message names the first clip that differs.
        for (const QString &file : c.files)
            if (extensionOf(file).compare(ext, Qt::CaseInsensitive) != 0)
                return QStringLiteral("join puts clips of one type together %1: %2 and %3 differ.")
                    .arg(types, namePart(first), namePart(absolute(file)));
        // Tested last, when the clips are known to agree, so the message can name the one ending
        // that fits.
        if (extensionOf(c.output).compare(ext, Qt::CaseInsensitive) != 0)
            return QStringLiteral("the joined file keeps the clips' type: --out must end with %1.").arg(ext);
        return {};
    }

private:
    const Request &c;
    const RequestSetup &s;
};

} // namespace

bool isSoundFileName(const QString &path)
{
    static const QStringList sound = {QStringLiteral(".mp3"),  QStringLiteral(".wav"), QStringLiteral(".aac"),
                                      QStringLiteral(".ac3"),  QStringLiteral(".ogg"), QStringLiteral(".oga"),
                                      QStringLiteral(".flac"), QStringLiteral(".wma"), QStringLiteral(".m4a"),
                                      QStringLiteral(".mka"),  QStringLiteral(".opus"), QStringLiteral(".mp2")};
    // Goes by the ending alone, in upper or lower case, without opening the file. A container that
    // may hold either, such as .mp4 or .ogv, is not in the list and so does not count as sound.
    return sound.contains(extensionOf(path).toLower());
}

CliRequests requestsOf(const Request &command, const RequestSetup &setup)
{
    return RequestMaker(command, setup).make();
}

} // namespace qm::cli
