#include "operations/outputprobe.h"

#include "core/probecommand.h"
#include "core/probereport.h"
#include "core/timewindow.h"
#include "core/toolcommands.h"
#include "operations/sidebyside.h"
#include "platform/startupstate.h"
#include "runner/childlauncher.h"
#include "runner/doscmdprocess.h"
#include "runner/probehelper.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QStandardPaths>

#include <future>

namespace qm {

// The report as the reader thread collects it.
struct OutputProbe::Shared {
    // Guards the report, which the reader thread appends to and the main thread empties.
    QMutex mutex;
    ProbeReport report;
};

OutputProbe::OutputProbe(QString toolFolder, QObject *parent)
    : QObject(parent), m_toolFolder(std::move(toolFolder))
{
}

OutputProbe::~OutputProbe()  // the runner's destructor ends a probe still running
{
    forgetHelperProbe();
}

void OutputProbe::forgetHelperProbe()
{
    if (m_helper && m_helperTicket != 0)
        m_helper->forget(m_helperTicket);
    m_helperTicket = 0;
}

void OutputProbe::probe(const QString &path, std::function<void(const OutputFacts &)> done)
{
    m_process.reset();  // an older probe ends here, without its callback
    forgetHelperProbe();
    m_done = std::move(done);
    const quint64 serial = ++m_serial;
    // The program's probe helper prints the same report without a tool run.
    if (ProbeHelper *helper = sharedProbeHelper()) {
        m_helper = helper;
        m_helperTicket = helper->probe(path, [this, serial](const ProbeAnswer &a) {
            m_helperTicket = 0;
            finishedWith(serial, a.report);
        });
        return;
    }
    m_shared = std::make_shared<Shared>();
    m_process = std::make_unique<TDosCmdProcess>();
    m_process->CmdLine = audioInfoCommand(ToolPaths{m_toolFolder}.ffmpeg24503Head(), path);
    const std::shared_ptr<Shared> shared = m_shared;
    m_process->OnProcessText = [shared](TDosCmdProcess &, const QByteArray &text) {
        QMutexLocker lock(&shared->mutex);
        shared->report.append(text);
    };
    QPointer<OutputProbe> self(this);
    m_process->OnProcessComplete = [self, serial](TDosCmdProcess &) {
        // Called on the runner's waiter thread: the answer goes to the main thread.
        QMetaObject::invokeMethod(
            self.data(),
            [self, serial] {
                if (self)
                    self->finished(serial);
            },
            Qt::QueuedConnection);
    };
    if (!m_process->Execute())
        QMetaObject::invokeMethod(this, [this, serial] { finished(serial); }, Qt::QueuedConnection);
}

void OutputProbe::finished(quint64 serial)
{
    if (serial != m_serial || !m_done)
        return;
    QStringList lines;
    {
        QMutexLocker lock(&m_shared->mutex);
        lines = m_shared->report.takeLines();
    }
    finishedWith(serial, lines);
}

void OutputProbe::finishedWith(quint64 serial, const QStringList &lines)
{
    if (serial != m_serial || !m_done)
        return;
    const ProbeLines selected = selectProbeLines(lines, DurationTest::Trimmed);
    OutputFacts facts;
    facts.durationText = durationTextOf(selected.duration);
    facts.frameSize = displayedFrameSize(frameSizeOf(selected.video), selected.rotation);
    facts.audioTracks = int(selected.audioChannels.size());
    facts.audioChannels = selected.audioChannels.value(0, 0);
    facts.read = !facts.durationText.isEmpty() || !facts.frameSize.isEmpty();
    const std::function<void(const OutputFacts &)> done = std::move(m_done);
    m_done = nullptr;
    done(facts);
}

}  // namespace qm

namespace qm {

namespace
{

QString plainTool(const QString &toolFolder, const QString &name)
{
    const QFileInfo own(toolFolder + name);
    if (own.isFile() && own.isExecutable())
        return own.filePath();
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? name : found;
}

} // namespace

QString ffprobeProgram(const QString &toolFolder)
{
    return plainTool(toolFolder, QStringLiteral("ffprobe"));
}

QString ffmpegProgram(const QString &toolFolder)
{
    return plainTool(toolFolder, QStringLiteral("ffmpeg"));
}

namespace
{

// What the tool printed on one of its outputs, one entry a line; nothing when it ran out of time.
QStringList runToolLines(const Command &command, int timeoutMs, bool errorOutput)
{
    LaunchOptions options;
    options.timeoutMs = timeoutMs;
    options.separateErrors = true;
    const LaunchEnd end = runToEnd(command, options);
    if (!end.started || end.timedOut)
        return {};
    return QString::fromUtf8(errorOutput ? end.errors : end.output)
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

QStringList runProbeTool(const Command &command, int timeoutMs)
{
    return runToolLines(command, timeoutMs, false);
}

namespace
{

// A count reads the whole file once (no decoding); long files take their time.
constexpr int kCountTimeoutMs = 10 * 60 * 1000;
constexpr int kDecodeTimeoutMs = 2 * 60 * 1000;

check::StreamFacts streamFactsOf(const QString &ffprobe, const QString &path, bool count)
{
    return check::parseStreamFacts(
        runProbeTool(check::streamFactsCommand(ffprobe, path, count), count ? kCountTimeoutMs : kDecodeTimeoutMs));
}

// The first and the last second decoded: a file cut short or written over shows there.
int headDecodeErrors(const QString &ffmpeg, const QString &output)
{
    return check::decodeErrorCount(runToolLines(check::decodeCheckCommand(ffmpeg, output, 0, 1),
                                                kDecodeTimeoutMs, true));
}

int tailDecodeErrors(const QString &ffmpeg, const QString &output, const check::StreamFacts &facts)
{
    // A file without an index (MPEG program and transport streams) is sought by its time stamps: the
    // decoder then starts on whatever picture the seek lands on and reports the pictures it lacks,
    // whatever the file holds. Its pictures are counted whole, which shows a file cut short.
    const double d = facts.duration;
    if (d <= 2 || seeksByTimestamps(output))
        return 0;
    return check::decodeErrorCount(
        runToolLines(check::decodeCheckCommand(ffmpeg, output, d - 1.0, 1.0, facts.hasVideo()),
                     kDecodeTimeoutMs, true));
}

// Reads the output's facts and the decode errors of its first and last seconds side by side with
// the extra pieces of work. The last second's decode needs the output's duration: it is taken
// after the output's count (which is always started before it, so it never waits on a piece that
// has not begun) and waits for its end. The decodes run whether or not the output can be read;
// they only count when it can.
OutputCheckFacts readCheckFactsWith(const QString &toolFolder, const QString &output,
                                    std::vector<std::function<void()>> work)
{
    const QString ffprobe = ffprobeProgram(toolFolder);
    const QString ffmpeg = ffmpegProgram(toolFolder);
    OutputCheckFacts f;
    std::promise<void> counted;
    std::shared_future<void> outputCounted = counted.get_future().share();
    int headErrors = 0, tailErrors = 0;
    work.insert(work.begin(),
                {[&f, &counted, &ffprobe, &output] {
                     f.output = streamFactsOf(ffprobe, output, true);
                     counted.set_value();
                 },
                 [&headErrors, &ffmpeg, &output] { headErrors = headDecodeErrors(ffmpeg, output); },
                 [&tailErrors, &f, outputCounted, &ffmpeg, &output] {
                     outputCounted.wait();
                     if (f.output.read)
                         tailErrors = tailDecodeErrors(ffmpeg, output, f.output);
                 }});
    runSideBySide(work, usableCoreCount());
    if (f.output.read)
        f.decodeErrors = headErrors + tailErrors;
    return f;
}

} // namespace

OutputCheckFacts readJoinCheckFacts(const QString &toolFolder, const QString &output,
                                    const QStringList &clips, QList<check::StreamFacts> *clipFacts)
{
    const QString ffprobe = ffprobeProgram(toolFolder);
    QList<check::StreamFacts> each(clips.size());
    std::vector<std::function<void()>> work;
    for (qsizetype i = 0; i < clips.size(); ++i)
        work.push_back([&each, &ffprobe, &clips, i] { each[i] = streamFactsOf(ffprobe, clips.at(i), true); });
    OutputCheckFacts f = readCheckFactsWith(toolFolder, output, std::move(work));
    *clipFacts << each;
    return f;
}

OutputCheckFacts readOutputCheckFacts(const QString &toolFolder, const QString &output, const QString &source)
{
    const QString ffprobe = ffprobeProgram(toolFolder);
    check::StreamFacts sourceFacts;
    OutputCheckFacts f = readCheckFactsWith(toolFolder, output, {[&sourceFacts, &ffprobe, &source] {
                                                sourceFacts = streamFactsOf(ffprobe, source, false);
                                            }});
    f.source = sourceFacts;
    return f;
}

int outputHeadDecodeErrors(const QString &toolFolder, const QString &output)
{
    return headDecodeErrors(ffmpegProgram(toolFolder), output);
}

int outputTailDecodeErrors(const QString &toolFolder, const QString &output, const check::StreamFacts &facts)
{
    return tailDecodeErrors(ffmpegProgram(toolFolder), output, facts);
}

cut::StreamPictures countOutputPictures(const QString &toolFolder, const QString &path)
{
    // Ten minutes, 600,000 ms, as counting the pictures of a long file can be slow.
    constexpr int kCountTimeoutMs = 10 * 60 * 1000;
    return cut::parseStreamPictures(runProbeTool(cut::pictureCountCommand(ffprobeProgram(toolFolder), path),
                                                 kCountTimeoutMs));
}

}  // namespace qm
