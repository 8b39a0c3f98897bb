/*
 * Receives video buffers from a PipeWire node on PipeWire's loop thread and hands the newest
 * picture to the grabbing thread. The constructor connects and offers the formats; the format
 * callback then records the agreed size and byte order, and the process callback converts the
 * newest buffer into one shared picture. grab() waits for the first such picture, fixes the output
 * size from it and from then on copies whatever picture is there. One mutex guards the format, the
 * picture and the end state, which both threads use.
 */
#include "recorder/pipewiresource.h"

#include <pipewire/pipewire.h>
#include <spa/debug/types.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace qm
{

namespace
{

void initPipeWire()
{
    // Several sources may be constructed, also on different threads; call_once lets one of them
    // run pw_init while the others wait for it.
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// Where blue, green and red sit in a pixel of a 4-byte format; -1 for formats we do not take.
struct ByteOrder {
    int b = -1, g = -1, r = -1;
};

// Gives the byte offsets in memory order: an xRGB pixel is stored as unused, red, green, blue, so
// blue is at 3, green at 2 and red at 1. The alpha formats share the offsets of their unused-byte
// partners because alpha plays no part in the recording.
ByteOrder byteOrderOf(uint32_t format)
{
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA:
        return {0, 1, 2};
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
        return {2, 1, 0};
    case SPA_VIDEO_FORMAT_xRGB:
    case SPA_VIDEO_FORMAT_ARGB:
        return {3, 2, 1};
    case SPA_VIDEO_FORMAT_xBGR:
    case SPA_VIDEO_FORMAT_ABGR:
        return {1, 2, 3};
    default:
        return {};
    }
}

} // namespace

struct PipeWireSource::Impl {
    int firstPictureMs = 10000;
    quint32 node = 0;

    pw_thread_loop *loop = nullptr;
    pw_context *context = nullptr;
    pw_core *core = nullptr;
    pw_registry *registry = nullptr;
    pw_stream *stream = nullptr;
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_hook streamListener{};

    // Set on PipeWire's thread, read by the grab.
    std::mutex mutex;
    std::condition_variable changed;
    spa_video_info_raw format{};
    ByteOrder order;
    bool formatKnown = false;
    std::vector<uint8_t> picture; // BGRx, tightly packed
    int pictureWidth = 0, pictureHeight = 0;
    qint64 pictures = 0;
    bool streaming = false;
    bool ended = false;
    bool interrupted = false;
    QString error;

    // The size of the recording, fixed by the first grab.
    int outWidth = 0, outHeight = 0;

    // Ends the source for good and wakes a waiting grab. Only the first reason is stored, so an
    // error text is not replaced when the stream goes on to the unconnected state. It takes the
    // mutex itself: a caller that already holds it would deadlock.
    void endWith(const QString &why)
    {
        std::lock_guard lock(mutex);
        if (!ended) {
            ended = true;
            error = why;
        }
        changed.notify_all();
    }

    // Runs when the stream's format is agreed. The size and byte order must be stored here before
    // copyPicture() can read a buffer, and the update at the end tells PipeWire which kinds of
    // buffer memory we accept.
    void onParamChanged(uint32_t id, const spa_pod *param)
    {
        if (!param || id != SPA_PARAM_Format)
            return;
        spa_video_info_raw info{};
        uint32_t mediaType = 0, mediaSubtype = 0;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
            mediaSubtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(param, &info) < 0)
            return;
        {
            std::lock_guard lock(mutex);
            format = info;
            order = byteOrderOf(info.format);
            // Unsupported formats leave order.b at -1; copyPicture() then drops their buffers
            // instead of indexing with -1.
            formatKnown = order.b >= 0;
        }
        // Plain memory only: buffers in graphics memory (DMA-BUF) would need mapping through the GPU.
        uint8_t buffer[256];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_pod *params[1];
        // The data types are a bit mask, one bit per SPA_DATA_ type, hence the shifts.
        params[0] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        pw_stream_update_params(stream, params, 1);
    }

    void onProcess()
    {
        // Only the newest buffer matters; older ones go back at once.
        pw_buffer *newest = nullptr;
        while (pw_buffer *b = pw_stream_dequeue_buffer(stream)) {
            if (newest)
                pw_stream_queue_buffer(stream, newest);
            newest = b;
        }
        // The process event can come with no buffer to take, and then the last picture stays as it
        // is.
        if (!newest)
            return;
        copyPicture(newest->buffer);
        // Handed back only after the copy, because the producer may write into the buffer again as
        // soon as it is queued.
        pw_stream_queue_buffer(stream, newest);
    }

    void copyPicture(const spa_buffer *buf)
    {
        if (!buf || buf->n_datas < 1)
            return;
        const spa_data &data = buf->datas[0];
        if (!data.data || !data.chunk || data.chunk->size == 0 ||
            (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
            return; // no new picture in this buffer (the screen did not change)
        std::lock_guard lock(mutex);
        if (!formatKnown)
            return;
        const int width = int(format.size.width);
        const int height = int(format.size.height);
        // A chunk that gives no positive stride is taken as tightly packed.
        const int stride = data.chunk->stride > 0 ? data.chunk->stride : width * 4;
        // The chunk offset counts modulo the size of the memory block; the max with 1 avoids a
        // division by zero when that size is 0.
        const uint64_t offset = data.chunk->offset % std::max<uint32_t>(data.maxsize, 1);
        // The last row needs only its pixels, not a full stride. For 1366x768 with a stride of
        // 5504 the end is 5504 * 767 + 1366 * 4 = 4227032 bytes after the offset, and that must
        // fit in maxsize. The size tests come first so that height - 1 cannot be negative in the
        // unsigned sum.
        if (width <= 0 || height <= 0 || stride < width * 4 ||
            offset + uint64_t(stride) * uint64_t(height - 1) + uint64_t(width) * 4 > data.maxsize)
            return;
        const uint8_t *src = static_cast<const uint8_t *>(data.data) + offset;
        picture.resize(size_t(width) * size_t(height) * 4);
        for (int y = 0; y < height; ++y) {
            const uint8_t *in = src + size_t(y) * size_t(stride);
            uint8_t *out = picture.data() + size_t(y) * size_t(width) * 4;
            // The bytes are already in the wanted order, so the row is copied whole, its fourth
            // byte included; the loop below sets that byte to 0 instead.
            if (order.b == 0 && order.g == 1 && order.r == 2) {
                std::memcpy(out, in, size_t(width) * 4);
                continue;
            }
            for (int x = 0; x < width; ++x, in += 4, out += 4) {
                out[0] = in[order.b];
                out[1] = in[order.g];
                out[2] = in[order.r];
                out[3] = 0;
            }
        }
        // Set together with the pixels under the one lock, since grab() uses this width to find
        // the rows in picture.
        pictureWidth = width;
        pictureHeight = height;
        ++pictures;
        changed.notify_all();
    }

    void onStateChanged(pw_stream_state old, pw_stream_state state, const char *why)
    {
        if (state == PW_STREAM_STATE_STREAMING) {
            std::lock_guard lock(mutex);
            streaming = true;
        } else if (state == PW_STREAM_STATE_ERROR) {
            endWith(QString::fromLatin1(kStreamEnded) +
                    (why ? QStringLiteral(" (%1)").arg(QString::fromUtf8(why)) : QString()));
        } else if (state == PW_STREAM_STATE_UNCONNECTED && old != PW_STREAM_STATE_UNCONNECTED) {
            endWith(QString::fromLatin1(kStreamEnded));
        }
    }
};

namespace
{

// The listeners are registered with d.get() as their data. That address stays the same for the
// life of the source, so the callbacks can cast it back.
PipeWireSource::Impl *implOf(void *data)
{
    return static_cast<PipeWireSource::Impl *>(data);
}

const pw_stream_events kStreamEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = [](void *data, pw_stream_state old, pw_stream_state state, const char *error) {
        implOf(data)->onStateChanged(old, state, error);
    };
    e.param_changed = [](void *data, uint32_t id, const spa_pod *param) {
        implOf(data)->onParamChanged(id, param);
    };
    e.process = [](void *data) { implOf(data)->onProcess(); };
    return e;
}();

const pw_core_events kCoreEvents = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.error = [](void *data, uint32_t id, int, int res, const char *message) {
        // Only a broken connection of the core itself ends the source here; trouble with the
        // stream arrives through its state changes.
        if (id == PW_ID_CORE && res == -EPIPE)
            implOf(data)->endWith(QString::fromLatin1(kStreamEnded) +
                                  QStringLiteral(" (the connection to PipeWire was lost: %1)")
                                      .arg(QString::fromUtf8(message ? message : "")));
    };
    return e;
}();

// Watches for the shared node leaving the PipeWire graph, which ends the source even if the stream
// itself reports no error.
const pw_registry_events kRegistryEvents = [] {
    pw_registry_events e{};
    e.version = PW_VERSION_REGISTRY_EVENTS;
    e.global_remove = [](void *data, uint32_t id) {
        if (id == implOf(data)->node)
            implOf(data)->endWith(QString::fromLatin1(kStreamEnded));
    };
    return e;
}();

} // namespace

// A failure at any step is stored through endWith() and the constructor returns early, so the
// caller must ask isConnected(). The destructor then releases whatever had been made.
PipeWireSource::PipeWireSource(int fd, quint32 node, int firstPictureMs) : d(std::make_unique<Impl>())
{
    initPipeWire();
    d->firstPictureMs = firstPictureMs;
    // Must be set before the registry listener is added, as global_remove compares against it on
    // the loop's thread.
    d->node = node;
    d->loop = pw_thread_loop_new("quillmoor-capture", nullptr);
    if (!d->loop) {
        d->endWith(QStringLiteral("PipeWire could not be started."));
        // The descriptor is ours from the call on, and PipeWire has not taken it yet at this
        // point, so it is closed here.
        if (fd >= 0)
            ::close(fd);
        return;
    }
    d->context = pw_context_new(pw_thread_loop_get_loop(d->loop), nullptr, 0);
    if (!d->context || pw_thread_loop_start(d->loop) < 0) {
        d->endWith(QStringLiteral("PipeWire could not be started."));
        if (fd >= 0)
            ::close(fd);
        return;
    }
    // Once the loop's thread runs, objects that belong to it may be touched from outside only
    // under this lock; every return below has to release it.
    pw_thread_loop_lock(d->loop);
    // pw_context_connect_fd takes the descriptor over and closes it on failure too, so no path
    // after this closes it.
    d->core = fd >= 0 ? pw_context_connect_fd(d->context, fd, nullptr, 0)
                      : pw_context_connect(d->context, nullptr, 0);
    if (!d->core) {
        pw_thread_loop_unlock(d->loop);
        d->endWith(QStringLiteral("The desktop's PipeWire stream could not be opened (%1).")
                       .arg(QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    pw_core_add_listener(d->core, &d->coreListener, &kCoreEvents, d.get());
    d->registry = pw_core_get_registry(d->core, PW_VERSION_REGISTRY, 0);
    if (d->registry)
        pw_registry_add_listener(d->registry, &d->registryListener, &kRegistryEvents, d.get());

    // The don't-reconnect property keeps the session manager from linking the stream to some other
    // source when the shared node goes away.
    d->stream = pw_stream_new(d->core, "Quillmoor screen recording",
                              pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                PW_KEY_MEDIA_ROLE, "Screen", PW_KEY_NODE_DONT_RECONNECT,
                                                "true", nullptr));
    if (!d->stream) {
        pw_thread_loop_unlock(d->loop);
        d->endWith(QStringLiteral("The desktop's PipeWire stream could not be opened."));
        return;
    }
    // Added before connecting, so that no state or format event is missed.
    pw_stream_add_listener(d->stream, &d->streamListener, &kStreamEvents, d.get());

    uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    // Each range is given as default, minimum and maximum. A rate of 0/1 is allowed because a
    // screen stream may have no fixed rate.
    spa_rectangle defSize{640, 480}, minSize{2, 2}, maxSize{16384, 16384};
    spa_fraction defRate{30, 1}, minRate{0, 1}, maxRate{1000, 1};
    const spa_pod *params[1];
    // The count of 9 covers the default, BGRx, followed by the eight alternatives, which is why
    // BGRx appears twice. The alternatives must match the cases of byteOrderOf(), or an agreed
    // format would deliver no pictures.
    params[0] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_xRGB,
                               SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR, SPA_VIDEO_FORMAT_ABGR),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defSize, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defRate, &minRate, &maxRate)));
    // PipeWire maps memory-descriptor buffers itself with the MAP_BUFFERS flag, so copyPicture()
    // finds a usable pointer in data.data. Format and pictures arrive later through the callbacks.
    const int rc = pw_stream_connect(d->stream, PW_DIRECTION_INPUT, node,
                                     pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                                     params, 1);
    pw_thread_loop_unlock(d->loop);
    if (rc < 0)
        d->endWith(QStringLiteral("The desktop's PipeWire stream could not be opened (%1).")
                       .arg(QString::fromLocal8Bit(strerror(-rc))));
}

// The thread is stopped first, without holding the loop lock, so that no callback runs while its
// objects go away. The rest is undone in reverse: stream and registry live on the core, the core
// on the context and the context on the loop. Each test covers a constructor that returned early.
PipeWireSource::~PipeWireSource()
{
    if (d->loop)
        pw_thread_loop_stop(d->loop);
    if (d->stream)
        pw_stream_destroy(d->stream);
    if (d->registry)
        pw_proxy_destroy(reinterpret_cast<pw_proxy *>(d->registry));
    if (d->core)
        pw_core_disconnect(d->core);
    if (d->context)
        pw_context_destroy(d->context);
    if (d->loop)
        pw_thread_loop_destroy(d->loop);
}

bool PipeWireSource::isConnected() const
{
    std::lock_guard lock(d->mutex);
    return d->core && !d->ended;
}

QString PipeWireSource::error() const
{
    std::lock_guard lock(d->mutex);
    return d->error;
}

qint64 PipeWireSource::picturesReceived() const
{
    std::lock_guard lock(d->mutex);
    return d->pictures;
}

void PipeWireSource::interrupt()
{
    std::lock_guard lock(d->mutex);
    d->interrupted = true;
    d->changed.notify_all();
}

// The rectangle and the cursor flag are ignored: the stream is taken whole, and the desktop has
// drawn the cursor or left it out. The lock is held through the copy so that copyPicture() cannot
// resize the picture meanwhile.
bool PipeWireSource::grab(const QRect &, bool, GrabbedFrame &frame)
{
    std::unique_lock lock(d->mutex);
    // A width of 0 means that the size is not fixed yet, so only the grabs before the first
    // success wait.
    if (d->outWidth == 0) {
        const auto ready = [this] { return d->pictures > 0 || d->ended || d->interrupted; };
        // The wait also succeeds when the stream ended or was interrupted, hence the second test
        // for a picture. A timeout does not set ended, so isConnected() stays true and a later
        // grab may wait again.
        if (!d->changed.wait_for(lock, std::chrono::milliseconds(d->firstPictureMs), ready) ||
            d->pictures == 0) {
            // When the stream has ended, the reason from endWith() is kept.
            if (!d->ended)
                d->error = d->interrupted
                               ? QStringLiteral("The recording was stopped before the desktop sent a "
                                                "picture.")
                               : QStringLiteral("The desktop sent no picture of the shared screen or "
                                                "window within %1 seconds.")
                                     .arg(d->firstPictureMs / 1000);
            return false;
        }
        // Encoders want even sizes.
        d->outWidth = d->pictureWidth & ~1;
        d->outHeight = d->pictureHeight & ~1;
        if (d->outWidth < 2 || d->outHeight < 2) {
            d->error = QStringLiteral("The shared picture of %1x%2 is too small to record.")
                           .arg(d->pictureWidth)
                           .arg(d->pictureHeight);
            // Back to 0 so that the next grab sizes itself anew from the picture it finds.
            d->outWidth = d->outHeight = 0;
            return false;
        }
    }
    if (d->ended)
        return false;
    // The pixels go into the frame's own buffer, so no shared memory block may stay attached.
    frame.shm.reset();
    frame.width = d->outWidth;
    frame.height = d->outHeight;
    frame.bitsPerPixel = 32;
    frame.stride = d->outWidth * 4;
    const size_t bytes = size_t(frame.stride) * size_t(frame.height);
    if (frame.pixels.size() != bytes)
        frame.pixels.assign(bytes, 0);
    // With the output at 800x600 and a picture of 640x700, 600 rows are used; each takes 2560
    // bytes of picture and 640 bytes of black to fill the stride of 3200. A reused frame still
    // holds old pixels, so everything not copied must be cleared.
    const int rows = std::min(d->outHeight, d->pictureHeight);
    const size_t copy = size_t(std::min(d->outWidth, d->pictureWidth)) * 4;
    for (int y = 0; y < rows; ++y) {
        uint8_t *out = frame.pixels.data() + size_t(y) * size_t(frame.stride);
        std::memcpy(out, d->picture.data() + size_t(y) * size_t(d->pictureWidth) * 4, copy);
        std::memset(out + copy, 0, size_t(frame.stride) - copy);
    }
    for (int y = rows; y < d->outHeight; ++y)
        std::memset(frame.pixels.data() + size_t(y) * size_t(frame.stride), 0, size_t(frame.stride));
    return true;
}

} // namespace qm
