// The test desktop's "screen": a PipeWire video source that drives its own graph and sends a plain
// coloured picture on a timer.
#include "portaldesktop.h"

#include "testenv.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

using namespace std::chrono_literals;

namespace qmtest
{

// State shared between the test's thread and the PipeWire loop thread, on which the stream
// callbacks and the timer run. sent, nodeId and failed are atomic because the test reads them
// without the loop lock; options is set before the loop starts, and stride is touched only by
// callbacks. Each timer tick triggers the stream, which leads to onProcess() and one picture.
struct TestScreen::Impl {
    Options options;
    pw_thread_loop *loop = nullptr;
    pw_context *context = nullptr;
    pw_core *core = nullptr;
    pw_stream *stream = nullptr;
    spa_source *timer = nullptr;
    spa_hook listener{};
    std::atomic<int64_t> sent{0};
    std::atomic<uint32_t> nodeId{SPA_ID_INVALID};
    std::atomic<bool> failed{false};
    int stride = 0;

    void onState(pw_stream_state, pw_stream_state state, const char *)
    {
        if (state == PW_STREAM_STATE_ERROR)
            failed = true;
        // The node id is known from the paused state on; storing it is what lets start() return.
        if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING)
            nodeId = pw_stream_get_node_id(stream);
        // The first picture goes at once; then one per interval.
        timespec first{0, 1}, interval{options.intervalMs / 1000, long(options.intervalMs % 1000) * 1000000L};
        // The timer runs only while streaming and is disarmed in every other state. The first
        // expiry is 1 ns because a zero time would disarm the timer. An interval of 1500 ms
        // becomes 1 s plus 500000000 ns.
        if (state == PW_STREAM_STATE_STREAMING)
            pw_loop_update_timer(pw_thread_loop_get_loop(loop), timer, &first, &interval, false);
        else
            pw_loop_update_timer(pw_thread_loop_get_loop(loop), timer, nullptr, nullptr, false);
    }

    void onParamChanged(uint32_t id, const spa_pod *param)
    {
        // A null param means the format was cleared, so there are no buffers to describe.
        if (!param || id != SPA_PARAM_Format)
            return;
        // All formats drawn here take 4 bytes per pixel: 640x480 gives a stride of 2560 and a
        // buffer of 1228800 bytes.
        stride = options.width * 4;
        uint8_t buffer[256];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_pod *params[1];
        params[0] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * options.height), SPA_PARAM_BUFFERS_stride,
            SPA_POD_Int(stride)));
        pw_stream_update_params(stream, params, 1);
    }

    void onProcess()
    {
        pw_buffer *b = pw_stream_dequeue_buffer(stream);
        // With no free buffer this tick is skipped, and sent does not count it.
        if (!b)
            return;
        spa_data &d = b->buffer->datas[0];
        if (d.data) {
            uint8_t px[4] = {0, 0, 0, 0};
            switch (options.format) {
            case SPA_VIDEO_FORMAT_RGBx:
                px[0] = options.red, px[1] = options.green, px[2] = options.blue;
                break;
            case SPA_VIDEO_FORMAT_xRGB:
                px[1] = options.red, px[2] = options.green, px[3] = options.blue;
                break;
            default:
                // BGRx byte order, the default that start() fills in. The fourth byte is padding
                // and stays 0.
                px[0] = options.blue, px[1] = options.green, px[2] = options.red;
                break;
            }
            auto *p = static_cast<uint8_t *>(d.data);
            for (int i = 0; i < options.width * options.height; ++i)
                std::memcpy(p + i * 4, px, 4);
            if (options.movingBar) {
                const int barWidth = std::max(4, options.width / 16);
                // The bar moves 4 pixels per picture and wraps before it would cross the right
                // edge. At width 640 it is 40 wide and left stays within 0 to 599, so picture 150
                // starts at 0 again.
                const int left = int((sent * 4) % std::max(1, options.width - barWidth));
                for (int y = 0; y < options.height; ++y)
                    std::memset(p + (size_t(y) * options.width + left) * 4, 0xff, size_t(barWidth) * 4);
            }
            // The consumer learns from the chunk where the picture lies and how long it is.
            d.chunk->offset = 0;
            d.chunk->stride = stride;
            d.chunk->size = uint32_t(stride * options.height);
            ++sent;
        }
        // Queued even if it could not be filled; a buffer that is kept back would be lost to the
        // pool.
        pw_stream_queue_buffer(stream, b);
    }
};

namespace
{

TestScreen::Impl *implOf(void *data)
{
    return static_cast<TestScreen::Impl *>(data);
}

// The listener stores a pointer to this table, so it must outlive every stream. Callbacks left
// null by e{} are not called.
const pw_stream_events kEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = [](void *data, pw_stream_state old, pw_stream_state state, const char *error) {
        implOf(data)->onState(old, state, error);
    };
    e.param_changed = [](void *data, uint32_t id, const spa_pod *param) {
        implOf(data)->onParamChanged(id, param);
    };
    e.process = [](void *data) { implOf(data)->onProcess(); };
    return e;
}();

} // namespace

TestScreen::TestScreen() : d(std::make_unique<Impl>()) {}

TestScreen::~TestScreen()
{
    stop();
}

bool TestScreen::start(const Options &options, QString *error)
{
    pw_init(nullptr, nullptr);
    d->options = options;
    // Format 0 means the caller chose none.
    if (!d->options.format)
        d->options.format = SPA_VIDEO_FORMAT_BGRx;
    d->loop = pw_thread_loop_new("qmtest-screen", nullptr);
    d->context = pw_context_new(pw_thread_loop_get_loop(d->loop), nullptr, 0);
    pw_thread_loop_start(d->loop);
    // The loop thread is already running, so objects on it are created under its lock. Failure
    // returns leave what exists to stop(), which tests each pointer.
    pw_thread_loop_lock(d->loop);
    d->core = pw_context_connect(d->context, nullptr, 0);
    if (!d->core) {
        pw_thread_loop_unlock(d->loop);
        *error = QStringLiteral("the test screen cannot connect to PipeWire");
        return false;
    }
    // Created before the stream because onState() arms it. The tick triggers the graph cycle
    // itself, which PW_STREAM_FLAG_DRIVER below allows.
    d->timer = pw_loop_add_timer(
        pw_thread_loop_get_loop(d->loop),
        [](void *data, uint64_t) { pw_stream_trigger_process(implOf(data)->stream); }, d.get());
    d->stream = pw_stream_new(d->core, "qmtest-screen",
                              pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE,
                                                "Video", PW_KEY_MEDIA_CATEGORY, "Source", PW_KEY_NODE_NAME,
                                                "qmtest-screen", nullptr));
    pw_stream_add_listener(d->stream, &d->listener, &kEvents, d.get());
    uint8_t buffer[512];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    spa_rectangle size{uint32_t(options.width), uint32_t(options.height)};
    // Whole pictures per second: 40 ms gives 25/1. Above 1000 ms the division gives 0, and 0/1
    // stands for a variable rate.
    spa_fraction rate{uint32_t(1000 / std::max(1, options.intervalMs)), 1};
    if (rate.num == 0)
        rate = spa_fraction{0, 1};
    const spa_pod *params[1];
    params[0] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format, SPA_POD_Id(d->options.format), SPA_FORMAT_VIDEO_size,
        SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
    const int rc =
        pw_stream_connect(d->stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    // Unlocked before the wait below, or the loop thread could not run the callback that sets
    // nodeId.
    pw_thread_loop_unlock(d->loop);
    if (rc < 0) {
        *error = QStringLiteral("the test screen cannot start its stream");
        return false;
    }
    if (!waitFor([&] { return d->nodeId != SPA_ID_INVALID || d->failed; }, 20s) || d->failed) {
        *error = QStringLiteral("the test screen's node did not appear");
        return false;
    }
    return true;
}

void TestScreen::stop()
{
    // Makes a second call, or one without a start(), do nothing.
    if (!d->loop)
        return;
    // Stream, timer and core go under the lock, so no callback runs on a half-removed set. The
    // lock is released before the thread is stopped, since stopping joins it. The context uses the
    // loop and therefore goes before it.
    pw_thread_loop_lock(d->loop);
    if (d->stream)
        pw_stream_destroy(d->stream);
    d->stream = nullptr;
    if (d->timer)
        pw_loop_destroy_source(pw_thread_loop_get_loop(d->loop), d->timer);
    d->timer = nullptr;
    if (d->core)
        pw_core_disconnect(d->core);
    d->core = nullptr;
    pw_thread_loop_unlock(d->loop);
    pw_thread_loop_stop(d->loop);
    pw_context_destroy(d->context);
    pw_thread_loop_destroy(d->loop);
    d->loop = nullptr;
    d->context = nullptr;
}

quint32 TestScreen::node() const
{
    return d->nodeId;
}

int64_t TestScreen::picturesSent() const
{
    return d->sent;
}

} // namespace qmtest
