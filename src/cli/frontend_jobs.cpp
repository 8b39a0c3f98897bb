// The commands that run jobs: their requests go to one queue over the engine's operations, one job
// at a time in the order of the files, and the presenter shows each job's events. The inputs read as
// clips are probed first, side by side, so a file the tools cannot read, or a start past a clip's
// end, is refused with its reason before anything runs.
#include "cli/clirequests.h"
#include "cli/cliprogress.h"
#include "cli/frontend.h"
#include "cli/jobpresenter.h"
#include "core/audiocommands.h"
#include "core/convertoptions.h"
#include "core/pathrules.h"
#include "core/timerules.h"
#include "core/videocodecs.h"
#include "engine/engineoperations.h"
#include "engine/jobqueue.h"
#include "platform/startupstate.h"
#include "runner/videoencoders.h"

#include <QDir>

namespace qm::cli
{

namespace
{

// The commands whose FILEs are clips (or sound files) that their jobs read.
bool readsClips(Verb verb)
{
    return verb == Verb::Convert || verb == Verb::Cut || verb == Verb::Split || verb == Verb::Audio ||
           verb == Verb::AddSound;
}

} // namespace

req::RequestContext Frontend::requestContext() const
{
    req::RequestContext c = engineContext(m_engine);
    c.usableCores = usableCoreCount();
    const QHash<QString, FileFacts> facts = m_facts;
    c.durationSeconds = [facts](const QString &path) -> std::optional<qint64> {
        const auto it = facts.constFind(path);
        if (it == facts.constEnd() || !it->readable)
            return std::nullopt;
        return it->clip.durationSeconds;
    };
    return c;
}

std::optional<QString> Frontend::refusal(const req::Request &request) const
{
    const QString subject = req::subjectOf(request);
    const auto probed = m_facts.constFind(subject);
    if (probed != m_facts.constEnd() && inputProblem(subject).isEmpty()) {
        if (!probed->readable)
            return QStringLiteral("not a clip the tools can read (") + probed->error + QLatin1Char(')');
        if (const auto *cut = std::get_if<req::CutRequest>(&request)) {
            // The part keeps the clip's type exactly as it is named.
            const QString type = extensionOf(subject);
            if (!convertTypeItems().contains(type.toLower()))
                return QStringLiteral("a %1 clip cannot be cut into its own type; convert it instead")
                    .arg(type.isEmpty() ? QStringLiteral("nameless") : type);
            if (cut->range.startSeconds >= probed->clip.durationSeconds)
                return QStringLiteral("--start %1 is past the end of the clip (%2)")
                    .arg(timeText(cut->range.startSeconds), probed->clip.durationText);
        }
    }
    if (const auto *add = std::get_if<req::AddSoundRequest>(&request)) {
        const auto sound = m_facts.constFind(add->sound);
        if (sound != m_facts.constEnd() && inputProblem(add->sound).isEmpty() &&
            (!sound->readable || !sound->hasAudio))
            return QStringLiteral("not a sound file the tools can read (%1): %2")
                .arg(sound->readable ? QStringLiteral("it holds no sound") : sound->error, add->sound);
    }
    return req::check(request, requestContext());
}

void Frontend::sayAfterJob(const req::Request &request)
{
    // A clip's sound tracks that the audio type cannot hold all are said, not dropped quietly.
    const auto *sound = std::get_if<req::SoundRequest>(&request);
    if (!sound || sound->kind != req::SoundRequest::Kind::Extract || !m_facts.contains(sound->source))
        return;
    const QString kept = audio::extractSoundNote(m_facts.value(sound->source).clip,
                                                 audio::normalType(sound->outputType), sound->channels);
    if (!kept.isEmpty())
        error(namePart(sound->source) + QStringLiteral(": ") + kept.mid(3));
}

void Frontend::makeQueue()
{
    const StartupState &s = startupState();
    EngineSetup &engine = m_engine;
    engine.toolFolder = s.systemFolder;
    engine.workFolder = m_workFolder;
    // The render hosts' known-hosts file is the window's: a host key accepted there holds here.
    engine.dataFolder = QDir::cleanPath(s.extraToolFolder + QStringLiteral("..")) + QLatin1Char('/');
    engine.renderHostsKey = m_renderHostsKey;
    engine.coreCount = s.coreCount;
    engine.usableCores = s.usableCores;
    engine.affinityCores = s.affinityCores;
    engine.testMode = s.testMode;
    m_presenter = std::make_unique<JobPresenter>(*m_printer, [this](const QString &line) { error(line); });
    m_queue = std::make_unique<JobQueue>(engineOperations(engine));
    m_queue->setCheck([this](const req::Request &r) { return refusal(r); });
    // A join's messages warn of what it was told to join anyway; a join refused for clips that
    // differ says which option joins them.
    m_presenter->messageWords = [](const job::Job &j, const QString &text) {
        return std::holds_alternative<req::JoinRequest>(j.request) ? QStringLiteral("warning: ") + text : text;
    };
    m_presenter->reasonWords = [](const job::Job &j, const QString &reason) {
        const auto *join = std::get_if<req::JoinRequest>(&j.request);
        if (join && !join->force && j.result.refused && reason.startsWith(QLatin1String("the clips differ")))
            return reason + QStringLiteral(" (--force joins them anyway)");
        return reason;
    };
    m_presenter->watch(*m_queue);
    connect(m_queue.get(), &JobQueue::jobChanged, this, [this](const job::Job &j) {
        if (j.state == job::State::Done || j.state == job::State::DoneWithNotes)
            sayAfterJob(j.request);
    });
}

int Frontend::runJobs()
{
    if (m_req.verb == Verb::Convert) {
        const VideoCodec codec = codecOfWord(m_req.codec).value_or(VideoCodec::TypeDefault);
        if (codec != VideoCodec::TypeDefault && codec != VideoCodec::H264 &&
            !installedEncoders().contains(encoderOf(codec))) {
            error(missingEncoderMessage(codec));
            return kSomeFailed;
        }
        // The hardware encoders run on the first render node; one that cannot encode falls back
        // to the software encoder in the ffmpeg adapter, which the result says.
        if (isHardwareCodec(codec) && renderNodes().isEmpty()) {
            error(QStringLiteral("--codec %1 needs a VA-API device: there is no render node in %2")
                      .arg(m_req.codec, renderNodeFolder()));
            return kSomeFailed;
        }
    }
    QStringList clips;
    QStringList inputs = readsClips(m_req.verb) ? m_req.files : QStringList();
    if (m_req.verb == Verb::AddSound)
        inputs << m_req.soundFile;
    for (const QString &file : inputs)
        if (const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(file)); inputProblem(path).isEmpty())
            clips << path;
    m_facts = probeFiles(clips);
    if (m_canceled)
        return exitStatus();

    RequestSetup setup;
    setup.currentFolder = QDir::currentPath();
    setup.coreCount = startupState().coreCount;
    setup.renderHosts = m_renderHosts;
    setup.renderHostsKey = m_renderHostsKey;
    setup.renderDevice = renderNodes().value(0);
    setup.soundOnly = [this](const QString &path) {
        const auto it = m_facts.constFind(path);
        return it != m_facts.constEnd() && it->readable ? !it->hasVideo : isSoundFileName(path);
    };
    const CliRequests made = requestsOf(m_req, setup);
    if (!made.usageError.isEmpty())
        return usageError(made.usageError);

    makeQueue();
    for (const req::Request &r : made.requests)
        m_queue->add(r);
    waitUntil([this] { return !m_queue->busy(); });
    return exitStatus();
}

} // namespace qm::cli
