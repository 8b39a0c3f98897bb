#include "platform/eventwait.h"

#include <QAbstractEventDispatcher>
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
    const auto check = [&] {
        if (done() || (limitMs >= 0 && waited.elapsed() >= limitMs))
            loop.quit();
    };
    QObject::connect(&tick, &QTimer::timeout, &loop, check);
    // Before the loop goes to sleep: the events just handled may have done it.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, check);
    tick.start(20);
    loop.exec();
    return done();
}

} // namespace qm
