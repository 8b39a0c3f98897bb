#include "window/listbuilder.h"

#include "platform/probecachefile.h"
#include "runner/monitors.h"

#include <QTimer>
#include <QTreeWidget>

namespace qm
{

ListBuilder::ListBuilder(Kind kind, ClipProbes &probes, QObject *parent)
    : QObject(parent), m_kind(kind), m_probes(probes), m_monitors(probes.hooks().monitors)
{
    if (!m_monitors) {
        m_ownMonitors = std::make_unique<Monitors>();
        m_monitors = m_ownMonitors.get();
    }
    m_monitors->define(
        monitorName(), [this] { step(); }, periodMs());
}

ListBuilder::~ListBuilder()
{
    if (m_monitors)
        m_monitors->stop(monitorName());
}

int ListBuilder::periodMs() const
{
    return m_kind == Kind::Video ? 110 : 120;
}

QString ListBuilder::monitorName() const
{
    return m_kind == Kind::Video ? monitor::ThreadVideoFileInfoList : monitor::ThreadAudioFileInfoList;
}

int ListBuilder::listCount() const
{
    const ProbeHooks &h = m_probes.hooks();
    const auto &count = m_kind == Kind::Video ? h.videoListCount : h.audioListCount;
    return count ? count() : 0;
}

ClipProbes::Kind ListBuilder::probeKind() const
{
    return m_kind == Kind::Video ? ClipProbes::Kind::List : ClipProbes::Kind::Audio;
}

void ListBuilder::start()
{
    // The rows of an earlier build are not this list's any more (another folder): end their probes.
    m_probes.stopRowProbes(probeKind());
    m_next = 0;
    m_highest = -1;
    m_pending = 0;
    ++m_build;
    m_running = true;
    m_monitors->start(monitorName());
}

void ListBuilder::stop()
{
    if (m_running)
        finish();
}

void ListBuilder::finish()
{
    const ProbeHooks &h = m_probes.hooks();
    m_next = 0;
    m_highest = -1;
    m_pending = 0;
    m_running = false;
    ++m_build;
    m_monitors->stop(monitorName());
    m_probes.buildEnded();
    if (h.cache)
        h.cache->save();
    const QString tab = h.showingTab ? h.showingTab() : QString();
    QString done;
    if (m_kind == Kind::Video) {
        if (tab == QLatin1String("Video Source"))
            done = QStringLiteral("Build Video List Done.");
        else if (tab == QLatin1String("Join"))
            done = QStringLiteral("Build Join Video List Done.");
    } else {
        if (tab == QLatin1String("Audio"))
            done = QStringLiteral("Build Audio List Done.");
        else if (tab == QLatin1String("Add Audio/Join MP3"))
            done = QStringLiteral("Build AddAudio List Done.");
        if (h.setAudioBuild)
            h.setAudioBuild(false);
    }
    if (!done.isEmpty() && h.memoInfo)
        h.memoInfo(done);
    emit finished();
}

void ListBuilder::step()
{
    if (!m_running)
        return;
    const ProbeHooks &h = m_probes.hooks();
    const int count = listCount();
    // Cancel stops the builder's monitor with the rest of its group: the build and its probes end.
    const bool toldToEnd = !m_monitors->isRunning(monitorName());
    if (toldToEnd)
        m_probes.stopRowProbes(probeKind());
    if ((m_next > count - 1 && m_pending == 0) || (h.listStop && h.listStop()) || toldToEnd) {
        finish();
        return;
    }
    const QString tab = h.showingTab ? h.showingTab() : QString();
    QTreeWidget *list = h.listOf ? h.listOf(tab) : nullptr;
    if (!list || (m_next <= count - 1 && m_next >= list->topLevelItemCount())) {
        // The list was emptied or refilled shorter under the build.
        finish();
        return;
    }
    const QString folder = h.folderOf ? h.folderOf(tab) : QString();
    const quint64 build = m_build;
    // Launch in list order while a probe name is free (a pick may hold one).
    while (m_running && build == m_build && m_next <= count - 1 && m_next < list->topLevelItemCount() &&
           m_probes.freeRowProbes(probeKind()) > 0) {
        const int row = m_next++;
        m_highest = row;
        ++m_pending;
        if (m_kind == Kind::Video && h.status)
            h.status(0, QString::number(row));
        if (!m_probes.startRowProbe(probeKind(), list, folder, row, [this, build] { rowDone(build); })) {
            // The tool could not be started: say so and go on with the next row rather than wait
            // for a row that never comes.
            if (h.memoInfo)
                h.memoInfo(QStringLiteral("Could not start the probe of ") + folder +
                           list->topLevelItem(row)->text(0));
            --m_pending;
        }
    }
    if (m_running && build == m_build && m_next > count - 1 && m_pending == 0)
        finish();
}

void ListBuilder::rowDone(quint64 build)
{
    if (build != m_build || !m_running)
        return;
    --m_pending;
    // No idling between rows: the next probe starts now, not at the next poll.
    QTimer::singleShot(0, this, [this, build] {
        if (build == m_build)
            step();
    });
}

} // namespace qm
