/*
 * Probes the clips of a list one at a time and emits checked() with the first difference between
 * their streams. next() passes over clips with known facts and starts a process for the first
 * unknown one; probeEnded() stores its facts and calls next() again. m_known outlives the list, so
 * an unchanged clip is not probed twice.
 */
#include "operations/joinclipcheck.h"

#include "core/pathrules.h"
#include "core/probecommand.h"
#include "core/probereport.h"
#include "platform/endwithprogram.h"

#include <QFileInfo>
#include <QProcess>

namespace qm
{

JoinClipCheck::JoinClipCheck(Command ffmpegHead, QObject *parent)
    : QObject(parent), m_head(std::move(ffmpegHead))
{
}

JoinClipCheck::~JoinClipCheck()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(2000);
        delete m_process;
    }
}

bool JoinClipCheck::knownNow(const QString &path) const
{
    const auto it = m_known.constFind(path);
    if (it == m_known.constEnd())
        return false;
    const QFileInfo info(path);
    // A changed size or modification time makes the stored facts stale.
    return info.size() == it->size && info.lastModified() == it->modified;
}

void JoinClipCheck::start(const QStringList &clipPaths)
{
    m_paths = clipPaths;
    m_next = 0;
    // A probe under way goes on; when it ends, the new list is worked through.
    if (!m_process)
        next();
}

void JoinClipCheck::next()
{
    // probeEnded() does not advance m_next: the clip just probed is passed here, because its
    // stored entry now matches the file.
    while (m_next < m_paths.size() && knownNow(m_paths.at(m_next)))
        ++m_next;
    if (m_next >= m_paths.size()) {
        QList<QPair<QString, join::StreamFacts>> clips;
        for (const QString &path : m_paths)
            clips.append({namePart(path), m_known.value(path).facts});
        emit checked(join::firstDifference(clips));
        return;
    }
    // Kept apart from m_paths, which start() may replace while the probe runs.
    m_probing = m_paths.at(m_next);
    const Command c = listInfoCommand(m_head, folderPart(m_probing), namePart(m_probing));
    m_process = new QProcess(this);
    endWithProgram(*m_process);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::finished, this, &JoinClipCheck::probeEnded);
    // A failed start brings no finished signal, and without this the chain would stop here.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            probeEnded();
    });
    m_process->start(c.program(), c.arguments());
}

void JoinClipCheck::probeEnded()
{
    // A second signal for the same probe finds no process and ends here.
    if (!m_process)
        return;
    const QString report = QString::fromLocal8Bit(m_process->readAll());
    // Deleted later because this runs inside the process's own signal.
    m_process->deleteLater();
    m_process = nullptr;
    const QFileInfo info(m_probing);
    // Stored even when the probe failed, so next() moves on instead of probing the same clip
    // again.
    m_known.insert(m_probing,
                   {info.size(), info.lastModified(), join::streamFactsOf(splitReportLines(report))});
    // The list may have been replaced meanwhile: go on with whatever it holds now.
    next();
}

} // namespace qm
