#pragma once
// A mark for judging a recording's sync: a beep played into the test's sound server whose moment of
// being heard is known on the recorder's clock (a white TestWindow over the recorded region at that
// moment is its picture).

#include <QString>

#include <atomic>
#include <thread>

struct pa_simple;

namespace qmtest
{

// A playback stream into the default sink that plays silence, and a 1 kHz beep of 100 ms when asked.
class BeepPlayer
{
public:
    BeepPlayer() = default;
    BeepPlayer(const BeepPlayer &) = delete;
    BeepPlayer &operator=(const BeepPlayer &) = delete;
    ~BeepPlayer();
    // bufferMs: how far ahead the stream writes (a player's buffer), which is how far ahead of
    // the sink's playing its monitor hands the sound over.
    bool start(QString *error, int bufferMs = 30);
    // Queues a beep; returns the steady-clock time (ns, SoundCapture::clockNs) at which its first
    // sample is played into the sink, as the stream's own latency tells it; 0 on failure.
    qint64 beep();

private:
    void run();
    pa_simple *m_stream = nullptr;
    std::thread m_writer;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_beepAsked{false};
    std::atomic<qint64> m_heardAt{0};
};

} // namespace qmtest
