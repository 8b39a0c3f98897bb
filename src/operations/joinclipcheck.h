#pragma once
// Before a join: the clip probe of every ticked clip, one after another, and the comparison of
// their stream facts (video codec, frame size, frame rate, sound codec, rate and channels). Each
// clip is probed once for as long as its size and time stamp stay the same.
//
//   check.start(paths);   // later: checked("b.mkv: 1280x720 h264 differs from a.mkv: 640x480 h264")
//
// Main thread only. The probes are child processes read through their signals; none blocks.

#include "core/command.h"
#include "core/joinplan.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>

class QProcess;

#include <memory>

namespace qm
{

class ProbeHelper;

class JoinClipCheck : public QObject
{
    Q_OBJECT
public:
    // ffmpegHead: the probe tool's command head ("ffmpeg24503 -cb ").
    explicit JoinClipCheck(Command ffmpegHead, QObject *parent = nullptr);
    ~JoinClipCheck() override;

    // Probes the clips (a newer call replaces an unfinished one) and then emits checked.
    void start(const QStringList &clipPaths);
    bool busy() const { return m_process != nullptr || m_helperPending > 0; }

signals:
    // The first clip that differs from the first one and how; empty when they all agree.
    void checked(const QString &difference);

private:
    struct Known {
        qint64 size = -1;
        QDateTime modified;
        join::StreamFacts facts;
    };
    void next();
    void probeEnded();
    // Asks the probe helper beside the probe tool for every clip not known yet; false without one.
    bool probeOnHelper();
    void remember(const QString &path, const QStringList &report);
    bool knownNow(const QString &path) const;

    Command m_head;
    QStringList m_paths;
    int m_next = 0;
    QProcess *m_process = nullptr;
    QString m_probing;
    QHash<QString, Known> m_known;
    std::unique_ptr<ProbeHelper> m_helper;
    int m_helperPending = 0;
};

} // namespace qm
