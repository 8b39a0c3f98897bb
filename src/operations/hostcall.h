#pragma once
// One call to a render host (ssh, ssh-keyscan) with a time limit: what it printed, its exit code,
// and whether it ran out of time (it is then killed). A call never outlives its owner: the owner's
// going ends it and waits for it.
//
// Main thread only.

#include "runner/childlauncher.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace qm
{

struct HostCallEnd {
    int exitCode = -1; // 255 also when ssh could not start or was killed
    bool timedOut = false;
    QStringList lines;    // standard output and error together
    QStringList outLines; // standard output alone
};

class HostCall : public QObject
{
    Q_OBJECT
public:
    explicit HostCall(QObject *parent = nullptr);
    ~HostCall() override;

    // Starts program; done() follows once, on the main thread (also when it could not start).
    void start(const QString &program, const QStringList &args, int limitMs,
               std::function<void(const HostCallEnd &)> done);
    bool running() const { return m_running; }
    // Ends the call now (done() still follows).
    void stop();

private:
    void ended(const LaunchEnd &end);

    ChildLauncher m_launcher;
    bool m_running = false;
    std::function<void(const HostCallEnd &)> m_done;
};

} // namespace qm
