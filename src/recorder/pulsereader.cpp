/*
 * Turns PulseAudio's asynchronous callbacks into blocking calls. The loop runs on its own thread,
 * and its callbacks do nothing but signal; open() and read() sleep under the loop's lock and look
 * at the state again after each wake. Sound goes from the server's fragment into m_pending and
 * from there into the caller's block, so fragment and block sizes need not match. A successful
 * open() must come before read(), and close() brings the object back to where open() can start
 * again.
 */
#include "recorder/pulsereader.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <cstring>

namespace qm
{

PulseReader::~PulseReader()
{
    close();
}

void PulseReader::contextChanged(pa_context *, void *self)
{
    pa_threaded_mainloop_signal(static_cast<PulseReader *>(self)->m_loop, 0);
}

void PulseReader::streamChanged(pa_stream *, void *self)
{
    pa_threaded_mainloop_signal(static_cast<PulseReader *>(self)->m_loop, 0);
}

void PulseReader::dataArrived(pa_stream *, size_t, void *self)
{
    pa_threaded_mainloop_signal(static_cast<PulseReader *>(self)->m_loop, 0);
}

bool PulseReader::open(int rate, int channels, int fragmentBytes, const QString &streamName, QString *error)
{
    close();
    // A 16-bit sample takes two bytes: 48000 Hz in stereo gives 192000 bytes per second.
    m_bytesPerSecond = rate * channels * 2;
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0) {
        *error = QStringLiteral("no sound source (the sound client cannot start)");
        close();
        return false;
    }
    pa_threaded_mainloop_lock(m_loop);
    // The error code is read before close() drops the context it comes from. The lock must be
    // given up first, because close() stops the loop, which cannot be done while holding it.
    const auto fail = [&](int err) {
        *error = QStringLiteral("no sound source (%1)").arg(QString::fromUtf8(pa_strerror(err)));
        pa_threaded_mainloop_unlock(m_loop);
        close();
        return false;
    };
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Quillmoor");
    if (!m_context)
        return fail(PA_ERR_INTERNAL);
    pa_context_set_state_callback(m_context, &PulseReader::contextChanged, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        return fail(pa_context_errno(m_context));
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            return fail(pa_context_errno(m_context));
        // Waiting releases the lock while asleep and holds it again on return. The callback was
        // set under this lock before connecting, so no state change slips by between check and
        // wait.
        pa_threaded_mainloop_wait(m_loop);
    }
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = uint32_t(rate);
    spec.channels = uint8_t(channels);
    m_stream = pa_stream_new(m_context, streamName.toUtf8().constData(), &spec, nullptr);
    if (!m_stream)
        return fail(pa_context_errno(m_context));
    pa_stream_set_state_callback(m_stream, &PulseReader::streamChanged, this);
    pa_stream_set_read_callback(m_stream, &PulseReader::dataArrived, this);
    pa_buffer_attr attr;
    // The value -1 leaves a field to the server. For recording only maxlength and fragsize count;
    // the other three concern playback.
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(fragmentBytes);
    // The two timing flags keep timing data up to date, which latencyNs() depends on.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                         PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_record(m_stream, nullptr, &attr, flags) < 0)
        return fail(pa_context_errno(m_context));
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state))
            return fail(pa_context_errno(m_context));
        pa_threaded_mainloop_wait(m_loop);
    }
    pa_threaded_mainloop_unlock(m_loop);
    return true;
}

// Bytes left over from earlier come first: after a 4096-byte fragment and a read of 1000, the next
// 3096 bytes need no server. On failure the block may already be partly filled.
bool PulseReader::read(char *data, size_t bytes, QString *error)
{
    pa_threaded_mainloop_lock(m_loop);
    size_t done = 0;
    while (done < bytes) {
        if (m_pendingAt < m_pending.size()) {
            const size_t n = std::min(bytes - done, m_pending.size() - m_pendingAt);
            std::memcpy(data + done, m_pending.data() + m_pendingAt, n);
            m_pendingAt += n;
            done += n;
            continue;
        }
        if (pa_stream_get_state(m_stream) != PA_STREAM_READY ||
            pa_context_get_state(m_context) != PA_CONTEXT_READY) {
            *error = QStringLiteral("the sound server stopped (%1)")
                         .arg(QString::fromUtf8(pa_strerror(pa_context_errno(m_context))));
            pa_threaded_mainloop_unlock(m_loop);
            return false;
        }
        const void *chunk = nullptr;
        size_t size = 0;
        if (pa_stream_peek(m_stream, &chunk, &size) < 0) {
            *error = QStringLiteral("the sound server stopped (%1)")
                         .arg(QString::fromUtf8(pa_strerror(pa_context_errno(m_context))));
            pa_threaded_mainloop_unlock(m_loop);
            return false;
        }
        // Size zero means nothing has arrived, and there is no fragment to drop. A hole has a null
        // chunk but a size above zero.
        if (size == 0) {
            pa_threaded_mainloop_wait(m_loop);
            continue;
        }
        // A hole in the stream is silence.
        m_pending.assign(size, 0);
        if (chunk)
            std::memcpy(m_pending.data(), chunk, size);
        m_pendingAt = 0;
        // The chunk is valid only until this call, so it is copied first; without the drop the
        // next peek would return the same fragment.
        pa_stream_drop(m_stream);
    }
    pa_threaded_mainloop_unlock(m_loop);
    return true;
}

// At 192000 bytes per second, 19200 pending bytes add 100 ms; a server latency of -5 ms then gives
// 95 ms.
std::optional<qint64> PulseReader::latencyNs()
{
    if (!m_stream)
        return std::nullopt;
    pa_threaded_mainloop_lock(m_loop);
    pa_usec_t usec = 0;
    int negative = 0;
    const bool known = pa_stream_get_latency(m_stream, &usec, &negative) >= 0;
    pa_threaded_mainloop_unlock(m_loop);
    if (!known)
        return std::nullopt;
    // The bytes taken from the stream but not read yet were captured after the last byte read.
    const qint64 pendingNs =
        m_bytesPerSecond > 0 ? qint64(m_pending.size() - m_pendingAt) * 1'000'000'000 / m_bytesPerSecond : 0;
    const qint64 ns = qint64(usec) * 1000;
    return (negative ? -ns : ns) + pendingNs;
}

// Copes with a half-built connection, as open() leaves on failure, and with repeated calls.
// Callbacks are removed before disconnecting, so the teardown signals nobody.
void PulseReader::close()
{
    if (m_loop)
        pa_threaded_mainloop_lock(m_loop);
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_loop) {
        // Stopping waits for the loop's thread, which needs the lock to finish.
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
    m_pending.clear();
    m_pendingAt = 0;
}

} // namespace qm
