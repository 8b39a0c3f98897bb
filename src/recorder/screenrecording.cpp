/*
 * Records pictures from a screen or a supplied source into an AVI file, using two worker threads
 * that share one mutex-guarded block. start() makes a fresh block and launches the recording
 * thread, which opens source and file and then launches the grab thread. Frames travel from the
 * pool to the grab, through the queue to the writer and back to the pool. Control travels as
 * flags: pause(), resume() and stop() set them under the mutex and wake the waiters. The workers
 * reach the object only through queued calls, so its signals are emitted on the thread it lives
 * in.
 */
#include "recorder/screenrecording.h"

#include "core/capturetiming.h"
#include "recorder/aviwriter.h"
#include "recorder/screengrabber.h"

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace qm
{

namespace
{

using Clock = std::chrono::steady_clock;

constexpr size_t kQueueLength = 4;

qint64 nsOf(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

} // namespace

// What the recording thread, the grab thread and the main thread share. The queue, the pool, the
// flags, the region and the failure are guarded by the mutex; the counters are atomics.
struct ScreenRecording::Shared {
    std::mutex mutex;
    // Used in both directions: the writer waits here for frames, the grab thread for its due time,
    // a resume or a stop. That is why the code wakes with notify_all.
    std::condition_variable wake;
    std::deque<std::unique_ptr<GrabbedFrame>> queue;
    // Frames waiting for reuse. With four queued, one at the writer and one being grabbed, no more
    // than six are in circulation.
    std::vector<std::unique_ptr<GrabbedFrame>> pool;
    bool stop = false;
    bool paused = false;
    bool grabDone = false;
    bool grabFailed = false;
    QString grabError;
    QRect region;
    FrameSource *source = nullptr; // while the recording thread holds one: stop() interrupts it

    std::atomic<qint64> framePosition{0};
    std::atomic<qint64> writtenCount{0};
    std::atomic<qint64> framesWritten{0};
    std::atomic<qint64> framesGrabbed{0};
    std::atomic<qint64> framesDropped{0};
    std::atomic<qint64> lastPosition{-1};
    std::atomic<qint64> startNs{0};

    // Call with the mutex held. A reused frame still carries its old picture and position, which
    // the grab loop overwrites.
    std::unique_ptr<GrabbedFrame> takeFrame()
    {
        if (pool.empty())
            return std::make_unique<GrabbedFrame>();
        auto frame = std::move(pool.back());
        pool.pop_back();
        return frame;
    }
};

ScreenRecording::ScreenRecording(QObject *parent) : QObject(parent)
{
    // Signal arguments of these types can cross a queued connection only once they are registered.
    qRegisterMetaType<qm::RecordingFailure>();
    qRegisterMetaType<qm::RecordingClockReading>();
    m_ticker = new QTimer(this);
    m_ticker->setInterval(kTickerMs);
    connect(m_ticker, &QTimer::timeout, this, &ScreenRecording::tick);
    m_clock = new QTimer(this);
    m_clock->setInterval(kClockMs);
    connect(m_clock, &QTimer::timeout, this, &ScreenRecording::clockStep);
}

ScreenRecording::~ScreenRecording()
{
    // The worker holds a bare pointer to this object, so it must be joined before the object goes.
    // Calls it has queued but not delivered are dropped with the object, so finished() is not
    // emitted from here.
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

bool ScreenRecording::start(const RecordingSettings &settings)
{
    if (m_active)
        return false;
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (m_thread.joinable())
        m_thread.join();
    m_settings = settings;
    m_settings.quality = recordQuality(settings.quality);
    if (m_settings.compressorLabel.isEmpty())
        m_settings.compressorLabel = m_settings.encoderName;
    if (m_settings.region.frameSizeText.isEmpty())
        m_settings.region.frameSizeText = frameSizeText(settings.region.width, settings.region.height);
    m_shared = std::make_shared<Shared>();
    m_shared->region = m_settings.region.rect();
    m_pausedTotalMs = 0;
    m_reading = RecordingClockReading{};
    m_reading.recordedTime = recordedTimeText(0);
    m_statusLine = QString::fromLatin1(kFirstStatusLine);
    m_windows.reset();
    m_active = true;
    // The thread gets its own copy of the settings, because onStarted() and tick() change
    // m_settings while it runs.
    m_thread = std::thread(&ScreenRecording::recordingThread, m_shared, m_settings, this);
    return true;
}

void ScreenRecording::recordingThread(std::shared_ptr<Shared> sh, RecordingSettings s, ScreenRecording *owner)
{
    // Both helpers post to the owner's event queue, which keeps their order: a failure posted
    // before the end is delivered before it.
    const auto report = [owner](RecordingFailure kind, const QString &text, const QString &detail) {
        QMetaObject::invokeMethod(
            owner, [owner, kind, text, detail] { emit owner->failed(kind, text, detail); },
            Qt::QueuedConnection);
    };
    const auto end = [owner](bool ok) {
        QMetaObject::invokeMethod(
            owner, [owner, ok] { owner->onEnded(ok); }, Qt::QueuedConnection);
    };
    const QString grabFailure = QStringLiteral("Error capturing a frame!");
    const QString writeFailure = QStringLiteral("Error Creating AVI file");

    std::unique_ptr<FrameSource> grabber;
    if (s.makeSource)
        grabber = s.makeSource();
    else
        grabber = std::make_unique<ScreenGrabber>(s.displayName, s.allowShm);
    {
        // A stop() that came before this point found no source to interrupt, so the flag is
        // checked in the same locked step that publishes the pointer.
        std::lock_guard lock(sh->mutex);
        sh->source = grabber.get();
        if (sh->stop)
            grabber->interrupt();
    }
    // Must run on every way out before the grabber is destroyed, or stop() could call interrupt()
    // on a dead object.
    const auto releaseSource = [&sh] {
        std::lock_guard lock(sh->mutex);
        sh->source = nullptr;
    };
    // This grab supplies the width, height and pixel depth the writer needs to open the file. Its
    // picture is not written; only its memory is reused, through the pool.
    auto first = std::make_unique<GrabbedFrame>();
    const QRect firstRect = s.makeSource ? QRect() : s.region.rect();
    if (!grabber->isConnected() || !grabber->grab(firstRect, s.includeCursor, *first)) {
        releaseSource();
        report(RecordingFailure::Grab, grabFailure, grabber->error());
        end(false);
        return;
    }
    if (s.makeSource) {
        // A shared source is recorded whole, at the size of its first picture.
        std::lock_guard lock(sh->mutex);
        sh->region = QRect(0, 0, first->width, first->height);
    }
    const FrameTiming timing = frameTiming(s.fpsIndex);
    AviWriterSettings ws;
    ws.path = s.outputPath;
    ws.encoderName = s.encoderName;
    ws.width = first->width;
    ws.height = first->height;
    ws.playbackRate = timing.playbackRate;
    ws.quality = s.quality;
    ws.bitsPerPixel = first->bitsPerPixel;
    ws.claimed = s.outputClaimed;
    AviWriter writer;
    if (!writer.open(ws)) {
        releaseSource();
        report(RecordingFailure::Writer, writeFailure, writer.error());
        end(false);
        return;
    }
    if (s.beforeCapture && !s.beforeCapture()) {
        releaseSource();
        writer.close();
        QFile::remove(s.outputPath);
        end(false);
        return;
    }

    // Position 0 of the recording. It is taken after the file is open and the hook has run, so
    // their time does not count.
    const Clock::time_point start = Clock::now();
    sh->startNs = nsOf(start);
    QMetaObject::invokeMethod(
        owner, [owner] { owner->onStarted(); }, Qt::QueuedConnection);
    {
        std::lock_guard lock(sh->mutex);
        sh->pool.push_back(std::move(first));
    }
    std::thread grab(&ScreenRecording::grabLoop, sh, grabber.get(), timing.intervalMs, start,
                     s.includeCursor);

    WriteRule rule;
    bool writeOk = true;
    for (;;) {
        std::unique_ptr<GrabbedFrame> frame;
        {
            std::unique_lock lock(sh->mutex);
            // The queue is tested before grabDone, so frames grabbed before the end are still
            // written. With three left, three passes write them and the fourth leaves the loop.
            sh->wake.wait(lock, [&] { return !sh->queue.empty() || sh->grabDone; });
            if (sh->queue.empty())
                break;
            frame = std::move(sh->queue.front());
            sh->queue.pop_front();
        }
        // Compression and writing run without the mutex, so the grab thread can go on queueing.
        // After a failed write the remaining frames only pass back to the pool.
        if (writeOk && rule.accept(frame->position)) {
            if (writer.write(*frame)) {
                ++sh->framesWritten;
                sh->lastPosition = frame->position;
                if (s.testMode)
                    sh->writtenCount = frame->position;
            } else {
                writeOk = false;
                std::lock_guard lock(sh->mutex);
                // Ends the grab thread, whose grabDone then ends this loop.
                sh->stop = true;
                sh->wake.notify_all();
            }
        }
        std::lock_guard lock(sh->mutex);
        sh->pool.push_back(std::move(frame));
    }
    // The grab thread uses the grabber through a bare pointer, so it must be finished before the
    // source is released and destroyed.
    grab.join();
    releaseSource();
    const bool closed = writer.close();
    bool grabFailed = false;
    QString grabError;
    {
        // The shared block outlives this thread, as the owner keeps it for counters() and
        // region(); only clearing the containers frees the frames.
        std::lock_guard lock(sh->mutex);
        grabFailed = sh->grabFailed;
        grabError = sh->grabError;
        // Frame memory (screen-sized, shared with the display) is not kept between recordings.
        sh->pool.clear();
        sh->queue.clear();
    }
    if (grabFailed)
        report(RecordingFailure::Grab, grabFailure, grabError);
    if (!writeOk || !closed)
        report(RecordingFailure::Writer, writeFailure, writer.error());
    end(!grabFailed && writeOk && closed);
}

// The grab thread: one copy of the region per point of the frame-interval grid, stamped with its
// position, into the queue.
void ScreenRecording::grabLoop(std::shared_ptr<Shared> sh, FrameSource *grabber, double intervalMs,
                               Clock::time_point start, bool withCursor)
{
    // The grab keeps the pace of the clock: above normal priority where the system allows it (it does
    // not for most users; then it simply runs at normal priority).
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), -5);
    const auto elapsedMs = [start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    // With a 100 ms interval, if the grab for point 5 ends at 730 ms, next becomes max(6, 7 + 1) =
    // 8: points 6 and 7 get no grab.
    qint64 next = 0; // the next point of the grid
    qint64 offset = 0;
    qint64 lastPosition = 0;
    // Held through the whole loop except while waiting and during the grab itself.
    std::unique_lock lock(sh->mutex);
    for (;;) {
        if (sh->stop)
            break;
        if (sh->paused) {
            sh->wake.wait(lock, [sh] { return !sh->paused || sh->stop; });
            if (sh->stop)
                break;
            // The next position follows the last one grabbed before the pause.
            const qint64 now = elapsedMs();
            // Then the first grid point after now is chosen: resuming at 1250 ms with a 100 ms
            // interval gives 12 + 1 = 13, due at 1300 ms.
            offset = pauseOffsetAt(now, intervalMs, lastPosition);
            next = qint64(std::floor(double(now) / intervalMs)) + 1;
            continue;
        }
        // Counted from the start rather than from the previous grab, so small delays do not add
        // up.
        const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double, std::milli>(double(next) * intervalMs));
        // True means stop or pause, handled at the top of the loop; false means the point is due.
        // A point already past returns at once.
        if (sh->wake.wait_until(lock, due, [sh] { return sh->stop || sh->paused; }))
            continue;
        const QRect rect = sh->region;
        std::unique_ptr<GrabbedFrame> frame = sh->takeFrame();
        // stop() needs the mutex to interrupt the source, so it must not be held during a slow
        // grab.
        lock.unlock();
        // Read before the grab, so the time the copy takes does not shift the position.
        const qint64 at = elapsedMs();
        const bool ok = grabber->grab(rect, withCursor, *frame);
        lock.lock();
        if (!ok) {
            sh->grabFailed = true;
            sh->grabError = grabber->error();
            sh->pool.push_back(std::move(frame));
            break;
        }
        frame->position = framePosition(at, intervalMs, offset);
        lastPosition = frame->position;
        sh->framePosition = frame->position;
        ++sh->framesGrabbed;
        // A fifth frame pushes out the oldest of the four waiting, whose memory goes back to the
        // pool.
        if (sh->queue.size() >= kQueueLength) {
            sh->pool.push_back(std::move(sh->queue.front()));
            sh->queue.pop_front();
            ++sh->framesDropped;
        }
        sh->queue.push_back(std::move(frame));
        sh->wake.notify_all();
        // A grab that took longer than an interval skips the grid points it missed.
        next = std::max(next + 1, qint64(std::floor(double(elapsedMs()) / intervalMs)) + 1);
    }
    // Reached on every exit from the loop; without it the writer would wait forever on an empty
    // queue.
    sh->grabDone = true;
    sh->wake.notify_all();
}

void ScreenRecording::onStarted()
{
    if (!m_active)
        return;
    if (m_settings.makeSource) {
        // The region is the whole shared picture, known from its first grab.
        const QRect r = region();
        m_settings.region.left = r.left();
        m_settings.region.top = r.top();
        m_settings.region.width = r.width();
        m_settings.region.height = r.height();
        m_settings.region.snappedWindow = 0;
        m_settings.region.frameSizeText = frameSizeText(r.width(), r.height());
    } else {
        // A separate connection for this thread, used for window facts only, so shared memory is
        // turned off.
        m_windows = std::make_unique<ScreenGrabber>(m_settings.displayName, false);
    }
    {
        std::lock_guard lock(m_shared->mutex);
        // A stop that overtook this queued call leaves the timers off and started() unsent;
        // finished() still follows through onEnded().
        if (m_shared->stop)
            return;
    }
    m_ticker->start();
    m_clock->start();
    emit started();
}

void ScreenRecording::onEnded(bool ok)
{
    // The thread posts this call as its last step, so the join is short.
    if (m_thread.joinable())
        m_thread.join();
    m_ticker->stop();
    m_clock->stop();
    m_windows.reset();
    m_active = false;
    emit finished(ok, m_settings.outputPath);
}

void ScreenRecording::pause()
{
    // A second pause must not restart m_pauseStart, or the time already paused would be lost.
    // isPaused() takes the mutex itself, so it has to be called before the lock below.
    if (!m_active || isPaused())
        return;
    m_pauseStart.start();
    std::lock_guard lock(m_shared->mutex);
    m_shared->paused = true;
    m_shared->wake.notify_all();
}

void ScreenRecording::resume()
{
    if (!m_active || !isPaused())
        return;
    // Pauses add up for the displayed clock: 3 s and then 2 s make 5000. The grab thread works out
    // its own offset for frame positions.
    m_pausedTotalMs += m_pauseStart.elapsed();
    std::lock_guard lock(m_shared->mutex);
    m_shared->paused = false;
    m_shared->wake.notify_all();
}

void ScreenRecording::stop()
{
    m_ticker->stop();
    m_clock->stop();
    if (!m_shared)
        return;
    std::lock_guard lock(m_shared->mutex);
    m_shared->stop = true;
    m_shared->paused = false;
    // Called under the mutex, so the recording thread cannot release and destroy the source
    // meanwhile.
    if (m_shared->source)
        m_shared->source->interrupt();
    m_shared->wake.notify_all();
}

bool ScreenRecording::isPaused() const
{
    if (!m_shared)
        return false;
    std::lock_guard lock(m_shared->mutex);
    return m_shared->paused;
}

RecordingCounters ScreenRecording::counters() const
{
    // Each counter is read on its own without the mutex, so the values may come from slightly
    // different moments.
    RecordingCounters c;
    const std::shared_ptr<Shared> sh = m_shared;
    if (!sh)
        return c;
    c.framePosition = sh->framePosition;
    c.writtenCount = sh->writtenCount;
    c.framesWritten = sh->framesWritten;
    c.framesGrabbed = sh->framesGrabbed;
    c.framesDropped = sh->framesDropped;
    c.lastPosition = sh->lastPosition;
    return c;
}

QRect ScreenRecording::region() const
{
    if (!m_shared)
        return m_settings.region.rect();
    std::lock_guard lock(m_shared->mutex);
    return m_shared->region;
}

qint64 ScreenRecording::videoStartNs() const
{
    const std::shared_ptr<Shared> sh = m_shared;
    return sh ? qint64(sh->startNs) : 0;
}

RecordingClockReading ScreenRecording::clock() const
{
    return m_reading;
}

void ScreenRecording::tick()
{
    if (!m_active)
        return;
    // A snapped window is followed: the region keeps its size and takes the window's position,
    // kept on the screen. A window that has gone is no longer followed.
    if (m_settings.region.snappedWindow && m_windows) {
        // The window is looked up before the mutex is taken, so the query does not hold up the
        // grab thread.
        if (const std::optional<QRect> target = m_windows->windowRect(m_settings.region.snappedWindow)) {
            const QSize screen = m_windows->screenSize();
            std::lock_guard lock(m_shared->mutex);
            QRect &r = m_shared->region;
            // On a 1920 wide screen a 640 wide region has a left edge from 0 to 1280: a window at
            // 1500 gives 1280, one at -20 gives 0. The inner max keeps the clamp bounds in order
            // when the region is larger than the screen.
            r.moveTo(std::clamp(target->left(), 0, std::max(0, screen.width() - r.width())),
                     std::clamp(target->top(), 0, std::max(0, screen.height() - r.height())));
        } else {
            m_settings.region.snappedWindow = 0;
        }
    }
    const RecordingCounters c = counters();
    // The qm:: is needed because the member statusLine() hides the free function.
    m_statusLine =
        qm::statusLine(m_reading.recordedTime, m_settings.region.frameSizeText, m_settings.compressorLabel,
                       c.framePosition, c.writtenCount, m_reading.pauseText);
    emit frameTick(m_statusLine, region());
}

void ScreenRecording::clockStep()
{
    if (!m_active)
        return;
    // While paused only the pause text changes, so the recorded time stands still.
    if (isPaused()) {
        m_reading.paused = true;
        m_reading.pauseText = pauseText(pauseLengthSeconds(m_pauseStart.elapsed()));
    } else {
        // Nanoseconds to milliseconds. At 10000 ms since the start with 3000 ms paused, the
        // reading is 7 seconds.
        const qint64 sinceStart = (nsOf(Clock::now()) - videoStartNs()) / 1000000;
        m_reading.paused = false;
        m_reading.pauseText.clear();
        m_reading.recordedSeconds = recordedSeconds(sinceStart, m_pausedTotalMs);
        m_reading.recordedTime = recordedTimeText(m_reading.recordedSeconds);
    }
    emit clockTick(m_reading);
}

} // namespace qm
