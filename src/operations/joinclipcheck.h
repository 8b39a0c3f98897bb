#pragma once
// Before a join: the clip probe of every ticked clip and the comparison of their stream facts
// (video codec, frame size, frame rate, sound codec, rate and channels). Each clip is probed once
// for as long as its size and time stamp stay the same. The probes go to one probe helper
// (qm-probe beside the probe tool, else the installed one), kept for the join's life: the join's output check counts the
// clips' pictures through the same process.
//
//   check.start(paths);   // later: checked("b.mkv: 1280x720 h264 differs from a.mkv: 640x480 h264")
//
// Main thread only. Nothing here blocks.

#include "core/command.h"
#include "core/joinplan.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <memory>

namespace qm
{

class ProbeHelper;

class JoinClipCheck : public QObject
{
    Q_OBJECT
public:
    // ffmpegHead: the probe tool's command head ("ffmpeg24503 -cb "); the helper is beside it.
    explicit JoinClipCheck(Command ffmpegHead, QObject *parent = nullptr);
    ~JoinClipCheck() override;

    // Probes the clips (a newer call replaces an unfinished one) and then emits checked.
    void start(const QStringList &clipPaths);
    bool busy() const { return m_pending > 0; }
    // The probe helper the join's probes share (started on first use).
    ProbeHelper &helper();

signals:
    // The first clip that differs from the first one and how; empty when they all agree. A clip
    // the helper could not read has no facts to compare.
    void checked(const QString &difference);

private:
    struct Known {
        qint64 size = -1;
        QDateTime modified;
        join::StreamFacts facts;
    };
    void next();
    void remember(const QString &path, const QStringList &report);
    bool knownNow(const QString &path) const;

    Command m_head;
    QStringList m_paths;
    QHash<QString, Known> m_known;
    std::unique_ptr<ProbeHelper> m_helper;
    int m_pending = 0;
};

} // namespace qm
