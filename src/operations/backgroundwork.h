#pragma once
// Byte work that must not stall the window (copies and joins of big files): the work runs on a
// thread of its own and its result is handed to the main thread, where done() runs. When the
// context object is gone by then, done() is skipped.
//
//   runInBackground<CopyResult>(this, [=] { return copy(a, b); }, [this](CopyResult r) { ... });
//
// Called on the main thread; work() runs on the worker thread, done() on the main thread.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>
#include <memory>

namespace qm
{

template <typename Result>
void runInBackground(QObject *context, std::function<Result()> work, std::function<void(Result)> done)
{
    QPointer<QObject> guard(context);
    QThread *thread = QThread::create([guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<Result>(work());
        // The guard is read on the main thread only.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, result, done = std::move(done)] {
                if (guard)
                    done(*result);
            },
            Qt::QueuedConnection);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

} // namespace qm
