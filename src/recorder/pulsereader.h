#pragma once
// A record stream from the default PulseAudio source (PipeWire's Pulse server too) that reads
// whole blocks and tells the stream's latency with its sign: a sink's monitor hands over the sound
// before the sink plays it, so its latency is negative (the simple API reports that as 0, which
// put a monitored sound a sink's latency ahead of the picture).
//
// One thread at a time uses a reader (the sound capture's thread); open() and the destructor may
// run on another.

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace qm
{

class PulseReader
{
public:
    PulseReader() = default;
    PulseReader(const PulseReader &) = delete;
    PulseReader &operator=(const PulseReader &) = delete;
    ~PulseReader();

    // Connects a record stream of rate Hz, channels 16-bit samples, handing over fragmentBytes at a
    // time. False with error set when no server or source answers.
    bool open(int rate, int channels, int fragmentBytes, const QString &streamName, QString *error);
    // Fills bytes (blocking until they are there). False with error set when the server went away.
    bool read(char *data, size_t bytes, QString *error);
    // The time since the last byte read was captured, in ns (negative: it is yet to be played, as a
    // monitor's sound is); nothing when the server cannot tell.
    std::optional<qint64> latencyNs();
    void close();

private:
    static void contextChanged(pa_context *c, void *self);
    static void streamChanged(pa_stream *s, void *self);
    static void dataArrived(pa_stream *s, size_t bytes, void *self);

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    std::vector<char> m_pending; // peeked from the stream, not read yet
    size_t m_pendingAt = 0;
    int m_bytesPerSecond = 0;
};

} // namespace qm
