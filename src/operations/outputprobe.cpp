#include "operations/outputprobe.h"

#include "core/probecommand.h"
#include "core/probereport.h"
#include "core/toolcommands.h"
#include "platform/endwithprogram.h"
#include "runner/doscmdprocess.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace qm {

// The report as the reader thread collects it.
struct OutputProbe::Shared {
    QMutex mutex;
    ProbeReport report;
};

OutputProbe::OutputProbe(QString toolFolder, QObject *parent)
    : QObject(parent), m_toolFolder(std::move(toolFolder))
{
}

OutputProbe::~OutputProbe() = default;  // the runner's destructor ends a probe still running

void OutputProbe::probe(const QString &path, std::function<void(const OutputFacts &)> done)
{
    m_process.reset();  // an older probe ends here, without its callback
    m_done = std::move(done);
    const quint64 serial = ++m_serial;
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

QStringList runToolLines(const Command &command, int timeoutMs, QProcess::ProcessChannel channel)
{
    QProcess p;
    endWithProgram(p);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(command.program(), command.arguments());
    if (!p.waitForStarted(timeoutMs))
        return {};
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    p.setReadChannel(channel);
    return QString::fromUtf8(p.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

QStringList runProbeTool(const Command &command, int timeoutMs)
{
    return runToolLines(command, timeoutMs, QProcess::StandardOutput);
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

int endDecodeErrors(const QString &toolFolder, const QString &output, const check::StreamFacts &facts);

} // namespace

OutputCheckFacts readJoinCheckFacts(const QString &toolFolder, const QString &output, const QStringList &clips,
                                    QList<check::StreamFacts> *clipFacts)
{
    const QString ffprobe = ffprobeProgram(toolFolder);
    OutputCheckFacts f;
    f.output = streamFactsOf(ffprobe, output, true);
    for (const QString &clip : clips)
        *clipFacts << streamFactsOf(ffprobe, clip, true);
    if (f.output.read)
        f.decodeErrors = endDecodeErrors(toolFolder, output, f.output);
    return f;
}

OutputCheckFacts readOutputCheckFacts(const QString &toolFolder, const QString &output, const QString &source)
{
    const QString ffprobe = ffprobeProgram(toolFolder);
    OutputCheckFacts f;
    f.output = streamFactsOf(ffprobe, output, true);
    f.source = streamFactsOf(ffprobe, source, false);
    if (f.output.read)
        f.decodeErrors = endDecodeErrors(toolFolder, output, f.output);
    return f;
}

namespace
{

int endDecodeErrors(const QString &toolFolder, const QString &output, const check::StreamFacts &facts)
{
    // The first and the last second decoded: a file cut short or written over shows there.
    const QString ffmpeg = ffmpegProgram(toolFolder);
    const double d = facts.duration;
    int errors = check::decodeErrorCount(
        runToolLines(check::decodeCheckCommand(ffmpeg, output, 0, 1), kDecodeTimeoutMs, QProcess::StandardError));
    if (d > 2)
        errors += check::decodeErrorCount(runToolLines(check::decodeCheckCommand(ffmpeg, output, d - 1.0, 1.0, facts.hasVideo()),
                                                       kDecodeTimeoutMs, QProcess::StandardError));
    return errors;
}

} // namespace

cut::StreamPictures countOutputPictures(const QString &toolFolder, const QString &path)
{
    constexpr int kCountTimeoutMs = 10 * 60 * 1000;
    return cut::parseStreamPictures(runProbeTool(cut::pictureCountCommand(ffprobeProgram(toolFolder), path),
                                                 kCountTimeoutMs));
}

}  // namespace qm
