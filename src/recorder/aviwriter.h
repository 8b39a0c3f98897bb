#pragma once
// Writes grabbed frames into one video stream of an AVI file through libavcodec and libavformat.
// Every frame carries its position in the stream; positions that get no frame are left empty (the
// AVI muxer writes empty chunks for them), so the file plays for the time that was recorded.
//
// One thread at a time: the recording thread opens, writes and closes.

#include "recorder/screengrabber.h"

#include <QString>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace qm
{

struct AviWriterSettings {
    QString path;
    QString encoderName = QStringLiteral("mpeg4");
    int width = 0;
    int height = 0;
    int playbackRate = 25;
    int quality = 7900; // 0..10000, mapped onto the encoder's scale (core/capturetiming.h)
    int keyFrameInterval = 300;
    int bitsPerPixel = 32; // of the frames that will be written
    bool claimed = false;  // path is an empty file this run created to take the name: written into
};

class AviWriter
{
public:
    AviWriter() = default;
    ~AviWriter();
    AviWriter(const AviWriter &) = delete;
    AviWriter &operator=(const AviWriter &) = delete;

    // Creates the file (never over an existing one) and its stream. False, with error(), when the
    // file, the encoder or the stream cannot be set up; nothing is left on disk then.
    bool open(const AviWriterSettings &settings);
    // Encodes the frame at its position (greater than every position written before). False, with
    // error(), when encoding or writing failed (the disk is full, the file went away); the file can
    // still be closed and plays up to the last frame that was written.
    bool write(const GrabbedFrame &frame);
    // Flushes the encoder and finishes the file. True when all of it was written. Safe to call twice.
    bool close();

    bool isOpen() const { return m_format != nullptr; }
    QString error() const { return m_error; }
    qint64 framesWritten() const { return m_framesWritten; }

private:
    bool fail(const QString &what, int code);
    bool drain();
    void release();

    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVStream *m_stream = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    SwsContext *m_sws = nullptr;
    bool m_headerWritten = false;
    bool m_failed = false;
    qint64 m_framesWritten = 0;
    QString m_path;
    QString m_error;
};

// Sets up an encoder context for the rules of a recording (size, rate, key frames, quality, pixel
// format from 32-bit or 16-bit screen frames) and opens it. Used by the writer and to check which
// encoders accept a screen frame. Null, with why, when the encoder is missing or refuses.
AVCodecContext *openRecordingEncoder(const QString &encoderName, int width, int height, int playbackRate,
                                     int quality, int keyFrameInterval, int bitsPerPixel, bool globalHeader,
                                     QString *why);

// libav's error text for a code.
QString avErrorText(int code);

} // namespace qm
