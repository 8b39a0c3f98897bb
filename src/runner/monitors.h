#pragma once
// Named monitors: each watches a running job by doing one step on the main thread, then waiting
// its period, until it is stopped. A monitor is a QTimer on the main thread; a group is a set of
// monitors stopped together (the converter's ThreadGroupCancel, the split's ThreadGroupSplitCancel).
//
//   monitors.define(qm::monitor::ThreadConvertALLShortMon, [this] { shortClipStep(); });
//   monitors.start(qm::monitor::ThreadConvertALLShortMon);   // first step at once, then every 150 ms
//   monitors.stopGroup(qm::monitor::ThreadGroupCancel);
//
// Main thread only, every function.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qm
{

namespace monitor
{
// Converter monitors (group ThreadGroupCancel).
inline const QString ThreadSelectProcess = QStringLiteral("ThreadSelectProcess"); // runs once
inline const QString ThreadConvertALLShortMon = QStringLiteral("ThreadConvertALLShortMon");
inline const QString ThreadConvertALLMon = QStringLiteral("ThreadConvertALLMon");
inline const QString ThreadJoinConvertALLMon = QStringLiteral("ThreadJoinConvertALLMon");
inline const QString ThreadJoinListFileMon = QStringLiteral("ThreadJoinListFileMon");
inline const QString ThreadAudioExtractMon = QStringLiteral("ThreadAudioExtractMon");
inline const QString ThreadAudioConvertMon = QStringLiteral("ThreadAudioConvertMon");
inline const QString ThreadAudioAdd = QStringLiteral("ThreadAudioAdd");
inline const QString ThreadVideoFileInfoList = QStringLiteral("ThreadVideoFileInfoList");
inline const QString ThreadAudioFileInfoList = QStringLiteral("ThreadAudioFileInfoList");
inline const QString ThreadCpuUsage = QStringLiteral("ThreadCpuUsage");

inline const QString ThreadGroupCancel = QStringLiteral("ThreadGroupCancel");
inline const QString ThreadGroupSplitCancel = QStringLiteral("ThreadGroupSplitCancel");

// The described period of a converter monitor in ms: ThreadConvertALLShortMon 150,
// ThreadConvertALLMon 100, ThreadJoinConvertALLMon 70, ThreadSelectProcess 0 (runs once);
// -1 for a name whose period its own part gives.
int defaultPeriodMs(const QString &name);
} // namespace monitor

class Monitors : public QObject
{
    Q_OBJECT
public:
    explicit Monitors(QObject *parent = nullptr);
    ~Monitors() override;

    // Defines (or redefines) a monitor. periodMs < 0 takes monitor::defaultPeriodMs(name); a
    // period of 0 makes a one-pass monitor that stops itself after its first step. group: the
    // group it belongs to (default ThreadGroupCancel).
    void define(const QString &name, std::function<void()> step, int periodMs = -1,
                const QString &group = monitor::ThreadGroupCancel);
    bool isDefined(const QString &name) const;

    // Starts a defined monitor: its first step runs from the event loop at once, then one step
    // per period. Starting a running monitor keeps it running. False for an undefined name.
    bool start(const QString &name);
    // A job has ended: every running monitor that watches jobs (all but the CPU meter, the list
    // builders and the one-pass ThreadSelectProcess) takes its next step from the event loop at
    // once instead of at its next tick, so what follows a job's end starts when the job ends. Its
    // period goes on from there.
    void stepJobWatchersNow();
    // Stops the monitor; no further step runs. Safe from inside its own step.
    void stop(const QString &name);
    bool isRunning(const QString &name) const;
    // Stops every monitor of the group.
    void stopGroup(const QString &group);
    QStringList members(const QString &group) const;
    int periodMs(const QString &name) const;

private:
    class Monitor;
    QHash<QString, Monitor *> m_monitors;
};

} // namespace qm
