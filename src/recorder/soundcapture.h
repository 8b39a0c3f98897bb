#pragma once
// The recorder's sound chain: reads 48000 Hz, 16-bit stereo PCM from the default PulseAudio source
// (PipeWire's Pulse server too; PulseReader), encodes it with LAME to MPEG Layer-3 at a constant 320 kbit/s and
// appends the frames to the temporary sound file (a RIFF WAVE file with format tag 85).
//
// Pause closes the connection and resume opens it again, so the paused time has no sound, just as
// the picture has no frames for it. When the server goes away during a recording, the sound written
// so far stays complete and the lost handler says why; the picture is not affected.
//
// The reads and the encoding run on a thread of their own. Every public function is called from one
// thread (the main thread).

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qm
{

class SoundCapture
{
public:
    SoundCapture();
    SoundCapture(const SoundCapture &) = delete;
    SoundCapture &operator=(const SoundCapture &) = delete;
    // Stops a capture that still runs.
    ~SoundCapture();

    // Called on the capture thread when the sound stops before stop() (server gone, disk full).
    void setLostHandler(std::function<void(const QString &reason)> handler)
    {
        m_lostHandler = std::move(handler);
    }

    // Connects to the source, prepares the encoder and creates the file (replacing any), then starts
    // reading. False with error set when any of it fails; nothing then runs and no file is left.
    // May run on another thread than the other calls (the recording thread), as long as it returns
    // before stop() is called; a pause() that comes meanwhile takes effect once reading starts.
    bool start(const QString &path, QString *error);
    void pause();
    void resume();
    // Ends the reads, flushes the encoder and completes the file's sizes. Returns an error text when
    // the file could not be completed (empty when all is well). Safe to call twice.
    QString stop();

    bool running() const { return m_thread.joinable(); }
    // Steady-clock time (ns) at which the first sample was captured, as every read of the stream
    // tells it (SoundStartEstimate): a first figure after the first read, the settled one once
    // stop() returned; 0 before the first sample arrived.
    qint64 firstSampleNs() const { return m_firstSampleNs.load(); }
    // Samples of silence an MP3 decoder plays before the first captured sample.
    int decoderDelaySamples() const { return m_decoderDelay; }
    // Why the sound stopped before stop(); empty when it did not.
    QString lostReason() const;
    const QString &path() const { return m_path; }

    // The steady clock the recorder stamps frames and samples with, in ns.
    static qint64 clockNs();

private:
    struct Chain;
    void run();
    void lose(const QString &reason);

    std::unique_ptr<Chain> m_chain;
    std::thread m_thread;
    std::function<void(const QString &)> m_lostHandler;
    QString m_path;
    int m_decoderDelay = 0;
    std::atomic<qint64> m_firstSampleNs{0};

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_paused = false;
    bool m_stopping = false;
    QString m_lostReason;
};

} // namespace qm
