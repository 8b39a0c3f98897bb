/*
 * Runs named steps on the Qt event loop, each driven by its own timer. define() stores step,
 * period and group under a name, start() arms the timer with interval 0, and turn() swaps in the
 * real period before it calls the step. Stopping halts the timer but keeps the definition, so a
 * monitor can be started again. The hash holds plain pointers; the Monitors object owns the
 * monitors as their QObject parent.
 */
#include "runner/monitors.h"

#include <QTimer>

namespace qm
{

int monitor::defaultPeriodMs(const QString &name)
{
    if (name == ThreadConvertALLShortMon)
        return 150;
    if (name == ThreadConvertALLMon)
        return 100;
    if (name == ThreadJoinConvertALLMon)
        return 70;
    if (name == ThreadSelectProcess)
        return 0;
    return -1;
}

// One monitor: a timer whose first step comes from the event loop at once, the next ones one
// period apart. A period of 0 makes it a one-pass monitor.
class Monitors::Monitor : public QObject
{
public:
    Monitor(QObject *parent) : QObject(parent)
    {
        timer.setSingleShot(false);
        QObject::connect(&timer, &QTimer::timeout, this, [this] { turn(); });
    }

    void turn()
    {
        // The timer is set before the step runs, so a stop() or start() made inside the step has
        // the last word. With period 150, the first turn changes the interval from 0 to 150.
        if (period <= 0)
            timer.stop();
        else if (timer.interval() != period)
            timer.setInterval(period);
        if (step)
            step();
    }

    QString group;
    int period = 0;
    std::function<void()> step;
    QTimer timer;
};

Monitors::Monitors(QObject *parent) : QObject(parent) {}

Monitors::~Monitors()
{
    for (Monitor *m : std::as_const(m_monitors))
        m->timer.stop();
}

void Monitors::define(const QString &name, std::function<void()> step, int periodMs, const QString &group)
{
    // A new name gets a null entry, filled just below; a known one keeps its timer, so a running
    // monitor goes on with the new step.
    Monitor *&m = m_monitors[name];
    if (!m)
        m = new Monitor(this);
    // ThreadCpuUsage without a period gets -1 from the defaults and so 100 ms; ThreadSelectProcess
    // keeps its 0.
    const int period = periodMs >= 0 ? periodMs : monitor::defaultPeriodMs(name);
    m->period = period < 0 ? 100 : period;
    m->group = group;
    m->step = std::move(step);
    // Interval 0 means a turn is already due, and turn() sets the period itself.
    if (m->timer.isActive() && m->timer.interval() != 0)
        m->timer.setInterval(m->period);
}

bool Monitors::isDefined(const QString &name) const
{
    return m_monitors.contains(name);
}

bool Monitors::start(const QString &name)
{
    Monitor *m = m_monitors.value(name);
    if (!m)
        return false;
    if (!m->timer.isActive())
        m->timer.start(0);
    return true;
}

void Monitors::stepJobWatchersNow()
{
    static const QStringList notWatchingJobs = {monitor::ThreadCpuUsage, monitor::ThreadVideoFileInfoList,
                                                monitor::ThreadAudioFileInfoList, monitor::ThreadSelectProcess};
    for (auto it = m_monitors.constBegin(); it != m_monitors.constEnd(); ++it) {
        Monitor *m = it.value();
        if (m->timer.isActive() && m->period > 0 && !notWatchingJobs.contains(it.key()))
            m->timer.start(0); // turn() puts the period back
    }
}

void Monitors::stop(const QString &name)
{
    if (Monitor *m = m_monitors.value(name))
        m->timer.stop();
}

bool Monitors::isRunning(const QString &name) const
{
    Monitor *m = m_monitors.value(name);
    return m && m->timer.isActive();
}

void Monitors::stopGroup(const QString &group)
{
    for (Monitor *m : std::as_const(m_monitors))
        if (m->group == group)
            m->timer.stop();
}

QStringList Monitors::members(const QString &group) const
{
    QStringList names;
    for (auto it = m_monitors.constBegin(); it != m_monitors.constEnd(); ++it)
        if (it.value()->group == group)
            names << it.key();
    names.sort();
    return names;
}

int Monitors::periodMs(const QString &name) const
{
    Monitor *m = m_monitors.value(name);
    return m ? m->period : -1;
}

} // namespace qm
