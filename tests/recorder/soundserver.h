#pragma once
// A private, headless PulseAudio for recorder tests: its socket lies in the test's own
// XDG_RUNTIME_DIR, so it never meets another instance. It has one null sink whose monitor is the
// default source; playTone() plays a sine into the sink, which the recorder then hears.

#include <QProcess>
#include <QString>

#include <memory>

namespace qmtest
{

class SoundServer
{
public:
    SoundServer() = default;
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;
    ~SoundServer();

    // Starts the server and waits until it answers. False (with the server's log in error) when not.
    bool start(QString *error);
    // Kills the server at once (as a crash would).
    void kill();
    bool running() const;

    // Plays a sine of the given frequency into the sink for seconds (in the background).
    bool playTone(double seconds, int frequency = 440);
    void stopTone();

private:
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_tone;
};

// RMS level in dB of the sound of a media file (between startSec and startSec + seconds), from
// ffmpeg's astats; -inf-like values (below -90) mean silence. Returns +1000 when it cannot be read.
double soundLevelDb(const QString &path, double startSec = 0, double seconds = 1000);

// Seconds of the first stream of a type ("a" or "v") of a media file: the end of its last packet.
double streamSeconds(const QString &path, const QString &type);
// Seconds of that stream as ffprobe reports them from the file's headers (stream=duration), as a
// player that trusts the header computes them; -1 when ffprobe reports none.
double headerSeconds(const QString &path, const QString &type);

// The stream header ("strh") of an AVI file's sound stream: what players read before any chunk.
struct AviSoundHeader {
    bool found = false;
    quint32 scale = 0, rate = 0, length = 0, sampleSize = 0;
};
AviSoundHeader aviSoundHeader(const QString &path);

} // namespace qmtest
