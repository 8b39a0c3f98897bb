/*
 * Waits in a nested event loop, so other handlers can run before the call returns.
 */
#include "platform/eventwait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace qm
{

bool runEventsUntil(const std::function<bool()> &done, int limitMs)
{
    if (done())
        return true;
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || (limitMs >= 0 && waited.elapsed() >= limitMs))
            loop.quit();
    });
    tick.start(20);
    loop.exec();
    // Asked afresh, since the loop also quits when the limit has passed.
    return done();
}

} // namespace qm
