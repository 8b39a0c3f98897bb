#include "recorder/soundcapture.h"

#include "core/capturetiming.h"
#include "core/mp3wave.h"
#include "recorder/pulsereader.h"
#include "recorder/wavewriter.h"

#include <QFile>

#include <lame/lame.h>

#include <chrono>
#include <vector>

namespace qm
{

namespace
{

// One read: the samples of one MP3 frame (24 ms).
constexpr int kReadFrames = kMp3FrameSamples;
constexpr int kBytesPerFrame = kMp3Channels * 2;
// The MP3 decoder's own delay, added to the encoder's.
constexpr int kMp3DecoderDelay = 529;

// A connection to the default source; the error says why there is none.
std::unique_ptr<PulseReader> connectSource(QString *error)
{
    // One read's worth per fragment: the samples arrive as they are captured.
    auto reader = std::make_unique<PulseReader>();
    QString why;
    if (!reader->open(kMp3SampleRate, kMp3Channels, kReadFrames * kBytesPerFrame, QStringLiteral("Screen recording"),
                      &why)) {
        if (error)
            *error = why;
        return nullptr;
    }
    return reader;
}

} // namespace

struct SoundCapture::Chain {
    std::unique_ptr<PulseReader> source;
    lame_global_flags *lame = nullptr;
    WaveWriter writer;
    std::vector<unsigned char> mp3;

    ~Chain()
    {
        source.reset();
        if (lame)
            lame_close(lame);
    }
    // Encodes count samples per channel (or flushes with pcm null) and appends the frames.
    bool encode(const short *pcm, int count, QString *error)
    {
        const int n = pcm ? lame_encode_buffer_interleaved(lame, const_cast<short *>(pcm), count, mp3.data(),
                                                           int(mp3.size()))
                          : lame_encode_flush(lame, mp3.data(), int(mp3.size()));
        if (n < 0) {
            *error = QStringLiteral("the MP3 encoder failed (%1)").arg(n);
            return false;
        }
        return writer.append(reinterpret_cast<const char *>(mp3.data()), n, error);
    }
};

SoundCapture::SoundCapture() = default;

SoundCapture::~SoundCapture()
{
    stop();
}

qint64 SoundCapture::clockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool SoundCapture::start(const QString &path, QString *error)
{
    stop();
    m_path = path;
    m_firstSampleNs = 0;
    {
        // A pause asked for while the chain starts is kept.
        std::lock_guard lock(m_mutex);
        m_stopping = false;
        m_lostReason.clear();
    }
    auto chain = std::make_unique<Chain>();

    chain->lame = lame_init();
    if (!chain->lame) {
        *error = QStringLiteral("the MP3 encoder cannot start");
        return false;
    }
    lame_set_in_samplerate(chain->lame, kMp3SampleRate);
    lame_set_out_samplerate(chain->lame, kMp3SampleRate);
    lame_set_num_channels(chain->lame, kMp3Channels);
    lame_set_mode(chain->lame, STEREO);
    lame_set_VBR(chain->lame, vbr_off);
    lame_set_brate(chain->lame, kMp3Bitrate);
    // Every frame stands on its own (the join may leave out the first ones), and no tag frame goes
    // before the sound.
    lame_set_disable_reservoir(chain->lame, 1);
    lame_set_bWriteVbrTag(chain->lame, 0);
    if (lame_init_params(chain->lame) < 0) {
        *error = QStringLiteral("the MP3 encoder refuses 48000 Hz stereo at 320 kbit/s");
        return false;
    }
    m_decoderDelay = lame_get_encoder_delay(chain->lame) + kMp3DecoderDelay;
    chain->mp3.resize(size_t(1.25 * kReadFrames + 7200));

    chain->source = connectSource(error);
    if (!chain->source)
        return false;
    if (!chain->writer.open(path, error))
        return false;
    m_chain = std::move(chain);
    m_thread = std::thread([this] { run(); });
    return true;
}

void SoundCapture::pause()
{
    std::lock_guard lock(m_mutex);
    m_paused = true;
}

void SoundCapture::resume()
{
    {
        std::lock_guard lock(m_mutex);
        m_paused = false;
    }
    m_wake.notify_all();
}

QString SoundCapture::stop()
{
    if (!m_thread.joinable())
        return QString();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
    QString error;
    if (m_chain->lame && !m_chain->encode(nullptr, 0, &error)) {
        // What was encoded before stays; the tail of the last frame is lost.
    }
    QString closeError;
    if (!m_chain->writer.close(&closeError))
        error = closeError;
    m_chain.reset();
    {
        std::lock_guard lock(m_mutex);
        m_paused = false;
    }
    return error;
}

QString SoundCapture::lostReason() const
{
    std::lock_guard lock(m_mutex);
    return m_lostReason;
}

void SoundCapture::lose(const QString &reason)
{
    {
        std::lock_guard lock(m_mutex);
        m_lostReason = reason;
    }
    if (m_lostHandler)
        m_lostHandler(reason);
}

// Called on the capture thread.
void SoundCapture::run()
{
    std::vector<short> pcm(size_t(kReadFrames) * kMp3Channels);
    Chain &chain = *m_chain;
    SoundStartEstimate start;
    qint64 samplesRead = 0;
    bool resumed = false;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            if (m_paused && chain.source) {
                chain.source.reset();
                resumed = start.reads() > 0;
            }
            m_wake.wait(lock, [this] { return !m_paused || m_stopping; });
            if (m_stopping)
                break;
        }
        QString error;
        if (!chain.source) {
            chain.source = connectSource(&error);
            if (!chain.source) {
                lose(error);
                break;
            }
        }
        if (!chain.source->read(reinterpret_cast<char *>(pcm.data()), pcm.size() * sizeof(short), &error)) {
            lose(error);
            break;
        }
        // Every read of the first connection tells where the sound began (a resumed connection
        // starts a stream of its own, after the paused time that the picture leaves out too).
        if (!resumed) {
            const qint64 now = clockNs();
            samplesRead += kReadFrames;
            start.addRead(now, chain.source->latencyNs(), samplesRead, kMp3SampleRate);
            if (start.reads() == 1 || start.reads() % 1024 == 0)
                m_firstSampleNs = start.firstSampleNs();
        }
        if (!chain.encode(pcm.data(), kReadFrames, &error)) {
            lose(error);
            break;
        }
    }
    if (start.reads() > 0)
        m_firstSampleNs = start.firstSampleNs();
    chain.source.reset();
}

} // namespace qm
