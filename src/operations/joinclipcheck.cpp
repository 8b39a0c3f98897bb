#include "operations/joinclipcheck.h"

#include "core/pathrules.h"
#include "platform/startupstate.h"
#include "runner/probehelper.h"

#include <QFileInfo>

namespace qm
{

JoinClipCheck::JoinClipCheck(Command ffmpegHead, QObject *parent)
    : QObject(parent), m_head(std::move(ffmpegHead))
{
}

JoinClipCheck::~JoinClipCheck() = default;

ProbeHelper &JoinClipCheck::helper()
{
    if (!m_helper) {
        // The one beside the probe tool, else the installed one (a tool folder of stand-ins).
        QString program = folderPart(m_head.program()) + QStringLiteral("qm-probe");
        if (const QFileInfo beside(program); !beside.isFile() || !beside.isExecutable())
            if (const QString installed = ProbeHelper::installedProgram(); !installed.isEmpty())
                program = installed;
        m_helper = std::make_unique<ProbeHelper>(program, startupState().usableCores);
    }
    return *m_helper;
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
    // Probes under way go on; when the last one ends, the new list is compared.
    if (!busy())
        next();
}

void JoinClipCheck::remember(const QString &path, const QStringList &report)
{
    const QFileInfo info(path);
    m_known.insert(path, {info.size(), info.lastModified(), join::streamFactsOf(report)});
}

void JoinClipCheck::next()
{
    // Every clip not known yet at once; the comparison waits for the last answer.
    QStringList unknown;
    for (const QString &path : std::as_const(m_paths))
        if (!knownNow(path) && !unknown.contains(path))
            unknown << path;
    if (unknown.isEmpty()) {
        QList<QPair<QString, join::StreamFacts>> clips;
        for (const QString &path : std::as_const(m_paths))
            clips.append({namePart(path), m_known.value(path).facts});
        emit checked(join::firstDifference(clips));
        return;
    }
    m_pending += int(unknown.size());
    for (const QString &path : unknown)
        helper().probe(path, [this](const ProbeAnswer &a) {
            remember(a.path, a.report);
            if (--m_pending == 0)
                next();
        });
}

} // namespace qm
