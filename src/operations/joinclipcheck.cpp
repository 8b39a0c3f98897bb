#include "operations/joinclipcheck.h"

#include "core/pathrules.h"
#include "core/probecommand.h"
#include "core/probereport.h"
#include "platform/endwithprogram.h"
#include "platform/startupstate.h"
#include "runner/probehelper.h"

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
    m_helper.reset();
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
    return info.size() == it->size && info.lastModified() == it->modified;
}

void JoinClipCheck::start(const QStringList &clipPaths)
{
    m_paths = clipPaths;
    m_next = 0;
    // A probe under way goes on; when it ends, the new list is worked through.
    if (!busy())
        next();
}

bool JoinClipCheck::probeOnHelper()
{
    const QString program = folderPart(m_head.program()) + QStringLiteral("qm-probe");
    const QFileInfo helper(program);
    if (!helper.isFile() || !helper.isExecutable())
        return false;
    if (!m_helper)
        m_helper = std::make_unique<ProbeHelper>(program, startupState().usableCores);
    // Every clip not known yet at once; the check goes on when the last answer is in.
    for (int k = m_next; k < m_paths.size(); ++k) {
        const QString path = m_paths.at(k);
        if (knownNow(path))
            continue;
        ++m_helperPending;
        m_helper->probe(path, [this](const ProbeAnswer &a) {
            remember(a.path, a.report);
            if (--m_helperPending == 0)
                next();
        });
    }
    return true;
}

void JoinClipCheck::remember(const QString &path, const QStringList &report)
{
    const QFileInfo info(path);
    m_known.insert(path, {info.size(), info.lastModified(), join::streamFactsOf(report)});
}

void JoinClipCheck::next()
{
    while (m_next < m_paths.size() && knownNow(m_paths.at(m_next)))
        ++m_next;
    if (m_next >= m_paths.size()) {
        QList<QPair<QString, join::StreamFacts>> clips;
        for (const QString &path : m_paths)
            clips.append({namePart(path), m_known.value(path).facts});
        emit checked(join::firstDifference(clips));
        return;
    }
    if (probeOnHelper())
        return;
    m_probing = m_paths.at(m_next);
    const Command c = listInfoCommand(m_head, folderPart(m_probing), namePart(m_probing));
    m_process = new QProcess(this);
    endWithProgram(*m_process);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::finished, this, &JoinClipCheck::probeEnded);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            probeEnded();
    });
    m_process->start(c.program(), c.arguments());
}

void JoinClipCheck::probeEnded()
{
    if (!m_process)
        return;
    const QString report = QString::fromLocal8Bit(m_process->readAll());
    m_process->deleteLater();
    m_process = nullptr;
    remember(m_probing, splitReportLines(report));
    // The list may have been replaced meanwhile: go on with whatever it holds now.
    next();
}

} // namespace qm
