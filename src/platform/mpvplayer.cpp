/*
 * Plays one file at a time through libmpv and turns its frames into pictures. libmpv's callbacks
 * do no work of their own: one posts handleEvents to the main thread, the other sets a flag that
 * wakes the render thread. The main thread keeps the state (loaded, position, size) from the
 * events and emits the signals. The render thread draws into a private picture and swaps it with
 * the shown one under m_frameLock. Loading pauses at a hook until the rotation filter is set, and
 * teardown stops callbacks before the things they use are freed.
 */
#include "platform/mpvplayer.h"

#include "core/playerrules.h"

#include <QMetaObject>
#include <QMutexLocker>

#include <mpv/client.h>
#include <mpv/render.h>

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qm
{

namespace
{

// The properties the player keeps from libmpv's change notices, by their reply numbers.
enum Observed : quint64 { TimePos = 1, Duration, Width, Height };

// The value of a key of a node map; nullptr when missing.
const mpv_node *mapValue(const mpv_node &map, const char *key)
{
    // Other formats keep something else in the union, so the list may be read only for a map. The
    // pointer returned points into the map and is valid until its contents are freed.
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (qstrcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    }
    return nullptr;
}

bool flagValue(const mpv_node &map, const char *key)
{
    const mpv_node *v = mapValue(map, key);
    return v && v->format == MPV_FORMAT_FLAG && v->u.flag;
}

} // namespace

// Draws libmpv's frames into a picture when they are due, away from the main thread: libmpv's
// renderer blocks until each frame's display time.
class MpvRenderThread
{
public:
    MpvRenderThread(MpvPlayer &player, mpv_render_context *render) : m_player(player), m_render(render)
    {
        mpv_render_context_set_update_callback(m_render, &MpvRenderThread::onUpdate, this);
        // Started in the body, not in the initialiser list, because run() uses the mutex,
        // condition and flags declared after m_thread.
        m_thread = std::thread([this] { run(); });
    }
    ~MpvRenderThread()
    {
        mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
        {
            const std::lock_guard lock(m_mutex);
            // Set under the lock so the change cannot fall between the thread's test of its
            // condition and its going to sleep, which would leave join waiting.
            m_quit = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    // Any thread.
    void setSize(const QSize &size)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (size == m_size)
                return;
            m_size = size;
            m_redraw = true;
        }
        m_wake.notify_one();
    }

private:
    // Called on libmpv's threads.
    static void onUpdate(void *context)
    {
        auto *self = static_cast<MpvRenderThread *>(context);
        {
            // libmpv forbids calling its functions from this callback, so it leaves a flag and
            // run() asks for the details.
            const std::lock_guard lock(self->m_mutex);
            self->m_update = true;
        }
        self->m_wake.notify_one();
    }

    void run()
    {
        QImage work;
        for (;;) {
            bool update = false, redraw = false;
            QSize size;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_quit || m_update || m_redraw; });
                if (m_quit)
                    return;
                // Takes the flags and clears them in one step under the lock. A notice that comes
                // in while a frame is being drawn sets them again and causes another round.
                std::swap(update, m_update);
                std::swap(redraw, m_redraw);
                size = m_size;
            }
            // Asked outside the lock, since the drawing calls can take long and setSize must not
            // wait for them. A round started only by a new size skips this question and redraws
            // the current frame.
            const bool newFrame =
                update && (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME) != 0;
            if ((!newFrame && !redraw) || size.isEmpty())
                continue;
            // After a swap, work is the picture shown before: null the first time, or still of an
            // older size.
            if (work.size() != size)
                work = QImage(size, QImage::Format_RGB32);
            int wh[2] = {work.width(), work.height()};
            size_t stride = size_t(work.bytesPerLine());
            char format[] = "bgr0"; // Format_RGB32 as bytes on a little-endian machine
            // work.bits() makes a private copy of the pixels when a caller of currentFrame() still
            // shares them, so a picture already given out does not change while this one is drawn.
            mpv_render_param params[] = {
                {MPV_RENDER_PARAM_SW_SIZE, wh},        {MPV_RENDER_PARAM_SW_FORMAT, format},
                {MPV_RENDER_PARAM_SW_STRIDE, &stride}, {MPV_RENDER_PARAM_SW_POINTER, work.bits()},
                {MPV_RENDER_PARAM_INVALID, nullptr},
            };
            if (mpv_render_context_render(m_render, params) >= 0)
                m_player.publishFrame(work);
        }
    }

    MpvPlayer &m_player;
    mpv_render_context *m_render;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_update = false; // libmpv has news
    bool m_redraw = false; // draw the current frame again (a new size)
    bool m_quit = false;
    // Frames are drawn at this size until setSize gives another.
    QSize m_size{64, 36};
    std::atomic<bool> m_posted{false};
    friend class MpvPlayer;
};

void MpvPlayer::wakeUp(void *context)
{
    // Called on libmpv's threads: only posts to the main thread.
    auto *player = static_cast<MpvPlayer *>(context);
    // Queued with the player as context, so handleEvents runs on the player's thread and Qt drops
    // the call if the player is destroyed first.
    QMetaObject::invokeMethod(
        player, [player] { player->handleEvents(); }, Qt::QueuedConnection);
}

MpvPlayer::MpvPlayer(QObject *parent) : QObject(parent)
{
    // libmpv refuses to start unless numbers are read the C way.
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = mpv_create();
    if (!m_mpv) {
        m_startupError = QStringLiteral("the player library could not be started");
        return;
    }
    // These must be set before mpv_initialize. With idle the core lives on when no file is loaded,
    // and without keep-open a clip's end arrives as an end-file event, which endOfFile depends on.
    const std::pair<const char *, const char *> options[] = {
        {"vo", "libmpv"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"osc", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"hwdec", "no"},
        {"audio-client-name", "Quillmoor"},
        {"background", "#F0FBFF"},
        {"sub-auto", "no"},
        {"audio-display", "no"},
        // The software renderer cannot rotate: the rotation goes into the filter chain instead.
        {"video-rotate", "no"},
    };
    for (const auto &[name, value] : options)
        mpv_set_option_string(m_mpv, name, value);
    if (const int rc = mpv_initialize(m_mpv); rc < 0) {
        m_startupError = QString::fromUtf8(mpv_error_string(rc));
        mpv_terminate_destroy(m_mpv);
        // A null handle makes the other methods return early and the destructor skip the freeing.
        m_mpv = nullptr;
        return;
    }
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (const int rc = mpv_render_context_create(&m_render, m_mpv, params); rc < 0) {
        m_startupError = QString::fromUtf8(mpv_error_string(rc));
        // The core is kept here: isReady() turns false through m_render, and the destructor still
        // ends the core.
        m_render = nullptr;
        return;
    }
    // The numbers come back as reply_userdata in handleEvents, and the formats here decide which
    // type it reads there.
    mpv_observe_property(m_mpv, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, Duration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, Width, "width", MPV_FORMAT_INT64);
    mpv_observe_property(m_mpv, Height, "height", MPV_FORMAT_INT64);
    // Once the file is open and before its decoders start: the rotation filter.
    mpv_hook_add(m_mpv, 0, "on_preloaded", 0);
    m_renderThread = std::make_unique<MpvRenderThread>(*this, m_render);
    mpv_set_wakeup_callback(m_mpv, wakeUp, this);
}

MpvPlayer::~MpvPlayer()
{
    if (!m_mpv)
        return;
    // No wake-up runs once these return; the render thread and context go before the core.
    mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    m_renderThread.reset();
    if (m_render)
        mpv_render_context_free(m_render);
    mpv_terminate_destroy(m_mpv);
}

void MpvPlayer::play(const QString &path)
{
    if (!isReady()) {
        emit playFailed(m_startupError);
        return;
    }
    m_loaded = false;
    m_position = m_duration = 0;
    m_videoSize = {};
    // Pause belongs to the player, not to the file, so without this a clip opened while paused
    // would not start.
    setPaused(false);
    const QByteArray file = path.toUtf8();
    const char *command[] = {"loadfile", file.constData(), "replace", nullptr};
    mpv_node result{};
    if (const int rc = mpv_command_ret(m_mpv, command, &result); rc < 0) {
        emit playFailed(QString::fromUtf8(mpv_error_string(rc)));
        return;
    }
    // libmpv names the new entry; older libraries do not, and any entry then counts.
    m_entry = -1;
    // id points into result, so the number is copied before the node is freed.
    if (const mpv_node *id = mapValue(result, "playlist_entry_id"); id && id->format == MPV_FORMAT_INT64)
        m_entry = id->u.int64;
    mpv_free_node_contents(&result);
}

void MpvPlayer::setPaused(bool paused)
{
    if (!m_mpv)
        return;
    int flag = paused ? 1 : 0;
    // Asynchronous, so the main thread does not wait for the core; libmpv copies the value, so a
    // local variable will do.
    mpv_set_property_async(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::stop()
{
    if (!m_mpv)
        return;
    // From here position, duration and size read as 0 or empty. The end-file event that a stop
    // causes has a reason handleEvents passes over, so no signal follows.
    m_loaded = false;
    const char *command[] = {"stop", nullptr};
    mpv_command(m_mpv, command);
    const QMutexLocker lock(&m_frameLock);
    m_frame = QImage();
}

void MpvPlayer::seek(double seconds)
{
    if (!m_mpv || !m_loaded)
        return;
    // Always written with a point and three decimals whatever the locale: 12.5 becomes 12.500. It
    // counts from the start of the file.
    const QByteArray to = QByteArray::number(seconds, 'f', 3);
    const char *command[] = {"seek", to.constData(), "absolute", nullptr};
    mpv_command_async(m_mpv, 0, command);
}

void MpvPlayer::setVolume(double volume)
{
    if (m_mpv)
        mpv_set_property_async(m_mpv, 0, "volume", MPV_FORMAT_DOUBLE, &volume);
}

void MpvPlayer::setSpeed(double rate)
{
    if (m_mpv)
        mpv_set_property_async(m_mpv, 0, "speed", MPV_FORMAT_DOUBLE, &rate);
}

void MpvPlayer::setFrameSize(const QSize &size)
{
    if (m_renderThread)
        m_renderThread->setSize(size);
}

QImage MpvPlayer::currentFrame() const
{
    // Copying a QImage only shares its pixels, so the lock is held briefly and the render thread
    // hardly waits.
    const QMutexLocker lock(&m_frameLock);
    return m_frame;
}

void MpvPlayer::publishFrame(QImage &frame)
{
    // Called on the render thread: the finished picture changes places with the one shown before,
    // which becomes the next one to draw into.
    {
        const QMutexLocker lock(&m_frameLock);
        std::swap(m_frame, frame);
    }
    // At most one notice is under way: if three frames are finished before the main thread gets to
    // run, one frameReady follows and currentFrame() gives the third.
    if (!m_renderThread->m_posted.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the signal, so a frame finished while a slot runs posts a new
                // notice.
                m_renderThread->m_posted = false;
                if (m_loaded)
                    emit frameReady();
            },
            Qt::QueuedConnection);
    }
}

QImage MpvPlayer::grabFrame(QString *error) const
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return QImage();
    };
    if (!m_mpv || !m_loaded)
        return fail(QStringLiteral("no clip is playing"));
    if (videoSize().isEmpty())
        return fail(QStringLiteral("this clip has no picture"));
    const char *command[] = {"screenshot-raw", "video", nullptr};
    mpv_node result{};
    if (const int rc = mpv_command_ret(m_mpv, command, &result); rc < 0)
        return fail(QString::fromUtf8(mpv_error_string(rc)));
    // A missing or wrongly typed entry becomes 0, which the size test below turns down.
    const auto number = [&result](const char *key) -> qint64 {
        const mpv_node *v = mapValue(result, key);
        return v && v->format == MPV_FORMAT_INT64 ? v->u.int64 : 0;
    };
    const qint64 w = number("w"), h = number("h"), stride = number("stride");
    const mpv_node *formatNode = mapValue(result, "format");
    const QByteArray format = formatNode && formatNode->format == MPV_FORMAT_STRING
                                  ? QByteArray(formatNode->u.string)
                                  : QByteArray();
    const mpv_node *dataNode = mapValue(result, "data");
    const mpv_byte_array *data =
        dataNode && dataNode->format == MPV_FORMAT_BYTE_ARRAY ? dataNode->u.ba : nullptr;
    QImage frame;
    // The sizes are checked before the pixels are touched: 1920x1080 needs a stride of at least
    // 7680 and, at that stride, 8294400 bytes. The QImage only wraps libmpv's memory, so copy()
    // must come before the node is freed.
    if (data && w > 0 && h > 0 && stride >= w * 4 && qint64(data->size) >= stride * h &&
        (format == "bgr0" || format == "bgra"))
        frame =
            QImage(static_cast<const uchar *>(data->data), int(w), int(h), int(stride), QImage::Format_RGB32)
                .copy();
    mpv_free_node_contents(&result);
    if (frame.isNull())
        return fail(QStringLiteral("the player gave no frame"));
    return frame;
}

// libmpv holds the loading of the file until mpv_hook_continue, so each path through here has to
// reach that call. It runs before the decoders start, so the filter is in place for the first
// frame.
void MpvPlayer::applyRotation(quint64 hookId)
{
    // The video track libmpv will show: the one selected, else the default one, else the first.
    m_rotation = 0;
    mpv_node tracks{};
    if (mpv_get_property(m_mpv, "track-list", MPV_FORMAT_NODE, &tracks) >= 0 &&
        tracks.format == MPV_FORMAT_NODE_ARRAY) {
        const mpv_node *chosen = nullptr;
        int chosenRank = -1;
        for (int i = 0; i < tracks.u.list->num; ++i) {
            const mpv_node &track = tracks.u.list->values[i];
            const mpv_node *type = mapValue(track, "type");
            if (!type || type->format != MPV_FORMAT_STRING || qstrcmp(type->u.string, "video") != 0 ||
                flagValue(track, "albumart"))
                continue;
            const int rank = flagValue(track, "selected") ? 2 : flagValue(track, "default") ? 1 : 0;
            // Starting at -1 lets a track of rank 0 be taken, and the strict comparison keeps the
            // first among equals: ranks 0, 1, 1 choose the second track.
            if (rank > chosenRank) {
                chosen = &track;
                chosenRank = rank;
            }
        }
        if (chosen) {
            if (const mpv_node *r = mapValue(*chosen, "demux-rotation"); r && r->format == MPV_FORMAT_INT64)
                m_rotation = int(r->u.int64);
        }
    }
    // chosen points into this node, so the rotation was read before. After a failed read the node
    // is still zeroed and there is nothing to free.
    mpv_free_node_contents(&tracks);
    const QByteArray filter = rotationFilter(m_rotation).toUtf8();
    // Set for every file, since the filter chain outlives a file and a turned clip's filter would
    // otherwise act on the next one.
    mpv_set_property_string(m_mpv, "vf", filter.constData());
    mpv_hook_continue(m_mpv, hookId);
}

void MpvPlayer::handleEvents()
{
    // One wake-up can stand for several events, so the queue is emptied each time; the timeout of
    // 0 returns at once when nothing is left. An event's data is valid only until the next
    // mpv_wait_event.
    while (m_mpv) {
        mpv_event *event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_HOOK:
            applyRotation(static_cast<mpv_event_hook *>(event->data)->id);
            break;
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *p = static_cast<mpv_event_property *>(event->data);
            // A property that is unavailable, such as the width of a sound file, comes without a
            // value and is stored as 0.
            const bool known = p->format != MPV_FORMAT_NONE && p->data;
            switch (event->reply_userdata) {
            case TimePos:
                // Times below zero are raised to 0, so -0.04 is reported as 0.
                m_position = known ? std::max(0.0, *static_cast<double *>(p->data)) : 0;
                break;
            case Duration:
                m_duration = known ? std::max(0.0, *static_cast<double *>(p->data)) : 0;
                break;
            case Width:
                m_videoSize.setWidth(known ? int(*static_cast<int64_t *>(p->data)) : 0);
                break;
            case Height:
                m_videoSize.setHeight(known ? int(*static_cast<int64_t *>(p->data)) : 0);
                break;
            default:
                break;
            }
            break;
        }
        case MPV_EVENT_FILE_LOADED:
            m_loaded = true;
            emit fileLoaded();
            break;
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            // If the old file is entry 5 and play() got 6 for the new one, the late end of 5 is
            // ignored here and does not end the new clip. With -1 the entry is unknown and any end
            // counts.
            if (m_entry >= 0 && end->playlist_entry_id != m_entry)
                break; // the end of a file replaced since
            // Without a sound device a clip still plays (silently); libmpv then names the missing
            // sound output as the reason the file ended, though the picture ran to its end.
            const bool playedSilently = end->reason == MPV_END_FILE_REASON_ERROR &&
                                        end->error == MPV_ERROR_AO_INIT_FAILED && m_loaded;
            // m_loaded is cleared before either signal, so slots already see hasFile() as false.
            // Ends for other reasons, such as a stop, send no signal.
            if (end->reason == MPV_END_FILE_REASON_EOF || playedSilently) {
                m_loaded = false;
                emit endOfFile();
            } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
                m_loaded = false;
                emit playFailed(QString::fromUtf8(mpv_error_string(end->error)));
            }
            break;
        }
        default:
            break;
        }
    }
}

} // namespace qm
