#include "syncmarks.h"

#include "recorder/soundcapture.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace qmtest
{

namespace
{
constexpr int kBeepRate = 48000;
constexpr int kChunkSamples = kBeepRate / 100; // 10 ms
} // namespace

BeepPlayer::~BeepPlayer()
{
    m_stop = true;
    if (m_writer.joinable())
        m_writer.join();
    if (m_stream)
        pa_simple_free(m_stream);
}

bool BeepPlayer::start(QString *error, int bufferMs)
{
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = kBeepRate;
    spec.channels = 2;
    // What is written is heard about bufferMs later, and the figure says exactly when.
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(kBeepRate / 1000 * bufferMs * 4);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    int err = 0;
    m_stream = pa_simple_new(nullptr, "Quillmoor test", PA_STREAM_PLAYBACK, nullptr, "beeps", &spec, nullptr,
                             &attr, &err);
    if (!m_stream) {
        *error = QString::fromUtf8(pa_strerror(err));
        return false;
    }
    m_writer = std::thread([this] { run(); });
    return true;
}

qint64 BeepPlayer::beep()
{
    m_heardAt = 0;
    m_beepAsked = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m_heardAt.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_heardAt.load();
}

void BeepPlayer::run()
{
    std::vector<short> silence(size_t(kChunkSamples) * 2, 0);
    std::vector<short> beep(size_t(kBeepRate / 10) * 2);
    for (size_t i = 0; i < beep.size() / 2; ++i)
        beep[2 * i] = beep[2 * i + 1] = short(26000 * std::sin(2 * M_PI * 1000.0 * double(i) / kBeepRate));
    int err = 0;
    while (!m_stop) {
        if (m_beepAsked.exchange(false)) {
            // Everything written so far plays first: the beep is heard once the latency has passed.
            // Told before the write, which blocks until the stream has room for the whole beep.
            const pa_usec_t latency = pa_simple_get_latency(m_stream, &err);
            m_heardAt = qm::SoundCapture::clockNs() + qint64(latency) * 1000;
            if (pa_simple_write(m_stream, beep.data(), beep.size() * sizeof(short), &err) < 0)
                break;
            continue;
        }
        if (pa_simple_write(m_stream, silence.data(), silence.size() * sizeof(short), &err) < 0)
            break;
    }
}

} // namespace qmtest
