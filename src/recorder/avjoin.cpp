/*
 * Copies the first stream of up to two input files packet by packet into an AVI file through
 * libavformat. The inputs are opened first, then Output goes through a fixed order: open,
 * addStream for each input present, begin, write for the packets, finish. The copy loop holds one
 * pending packet per stream and passes on the earlier one, timing the sound by a running sample
 * count rather than by its input timestamps. Output's destructor deletes an unfinished file, so an
 * error can simply return.
 */
#include "recorder/avjoin.h"

#include "core/mp3wave.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <memory>

namespace qm
{

namespace
{

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// avformat_close_input wants the address of the pointer, so it gets the address of this by-value
// copy; the unique_ptr does not look at its own pointer again.
struct InputDeleter {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
using Input = std::unique_ptr<AVFormatContext, InputDeleter>;

struct PacketDeleter {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

// Opens a file and its first stream. Empty result with error set when it cannot.
Input openFirstStream(const QString &path, QString *error)
{
    AVFormatContext *c = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // On failure libavformat frees the context itself, so the early return below has nothing to
    // close.
    int r = avformat_open_input(&c, name.constData(), nullptr, nullptr);
    if (r < 0) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, avError(r));
        return nullptr;
    }
    // From here the unique_ptr owns the context, so the failure return below closes the file too.
    Input input(c);
    r = avformat_find_stream_info(c, nullptr);
    if (r < 0 || c->nb_streams == 0) {
        *error = QStringLiteral("no stream in %1").arg(path);
        return nullptr;
    }
    return input;
}

// Owns the muxer context and the file on disk. Streams can only be added between open and begin,
// because the header written by begin describes them. Unless finish succeeds, the destructor
// removes the file that begin created.
class Output
{
public:
    ~Output()
    {
        if (m_ctx) {
            // After a successful finish pb is already null. Otherwise the file has to be closed
            // before the context that holds pb is freed, and before it is removed below.
            if (m_ctx->pb)
                avio_closep(&m_ctx->pb);
            avformat_free_context(m_ctx);
        }
        // m_created keeps a file already at this path from being deleted when the join fails
        // before begin could open it.
        if (!m_keep && m_created)
            QFile::remove(m_path);
    }
    // Only prepares the muxer; nothing is created on disk until begin.
    bool open(const QString &path, QString *error)
    {
        m_path = path;
        const QByteArray name = QFile::encodeName(path);
        int r = avformat_alloc_output_context2(&m_ctx, nullptr, "avi", name.constData());
        if (r < 0 || !m_ctx) {
            *error = QStringLiteral("no AVI writer: %1").arg(avError(r));
            return false;
        }
        return true;
    }
    // The returned stream belongs to the muxer context and must not be freed by the caller.
    // keepTag carries the input's codec tag over.
    AVStream *addStream(const AVStream *in, bool keepTag, QString *error)
    {
        AVStream *out = avformat_new_stream(m_ctx, nullptr);
        if (!out || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0) {
            *error = QStringLiteral("cannot add a stream to the output");
            return nullptr;
        }
        // A tag of 0 lets the muxer pick its own tag for the codec instead of taking the one from
        // the input container.
        if (!keepTag)
            out->codecpar->codec_tag = 0;
        // This is only a request: avformat_write_header may replace the time base, so packets must
        // be rescaled to the stream's value as it stands after begin.
        out->time_base = in->time_base;
        out->avg_frame_rate = in->avg_frame_rate;
        out->r_frame_rate = in->r_frame_rate;
        return out;
    }
    bool begin(QString *error)
    {
        const QByteArray name = QFile::encodeName(m_path);
        int r = avio_open(&m_ctx->pb, name.constData(), AVIO_FLAG_WRITE);
        if (r < 0) {
            *error = QStringLiteral("cannot create %1: %2").arg(m_path, avError(r));
            return false;
        }
        // Set before the header is written, so that a failed header also gets the file removed.
        m_created = true;
        r = avformat_write_header(m_ctx, nullptr);
        if (r < 0) {
            *error = QStringLiteral("cannot write the AVI header: %1").arg(avError(r));
            return false;
        }
        return true;
    }
    bool write(AVPacket *p, QString *error)
    {
        // The muxer takes over the packet's data and leaves the packet blank, so the caller can
        // reuse it for the next read without an unref.
        const int r = av_interleaved_write_frame(m_ctx, p);
        if (r < 0) {
            *error = QStringLiteral("Unable to write output file (%1)").arg(avError(r));
            return false;
        }
        return true;
    }
    bool finish(QString *error)
    {
        int r = av_write_trailer(m_ctx);
        // Closing flushes what is still buffered, so a write error may show up only here; m_keep
        // is therefore set after both steps.
        if (r >= 0)
            r = avio_closep(&m_ctx->pb);
        if (r < 0) {
            *error = QStringLiteral("Unable to write output file (%1)").arg(avError(r));
            return false;
        }
        m_keep = true;
        return true;
    }
    AVFormatContext *ctx() const { return m_ctx; }

private:
    AVFormatContext *m_ctx = nullptr;
    QString m_path;
    bool m_created = false;
    bool m_keep = false;
};

} // namespace

JoinResult joinSoundAndVideo(const QString &videoPath, const QString &soundPath, const QString &outputPath,
                             int shiftFrames)
{
    JoinResult result;
    QString videoError, soundError;
    Input video =
        videoPath.isEmpty() || !QFile::exists(videoPath) ? nullptr : openFirstStream(videoPath, &videoError);
    Input sound =
        soundPath.isEmpty() || !QFile::exists(soundPath) ? nullptr : openFirstStream(soundPath, &soundError);
    // One open input is enough to go on. The error texts are used only when neither opened, the
    // picture's first.
    if (!video && !sound) {
        result.error = !videoError.isEmpty() ? videoError
                       : !soundError.isEmpty()
                           ? soundError
                           : QStringLiteral("neither the picture nor the sound file exists");
        return result;
    }

    Output out;
    if (!out.open(outputPath, &result.error))
        return result;
    AVStream *videoOut = nullptr, *soundOut = nullptr;
    if (video && !(videoOut = out.addStream(video->streams[0], true, &result.error)))
        return result;
    if (sound && !(soundOut = out.addStream(sound->streams[0], false, &result.error)))
        return result;
    if (soundOut && soundOut->codecpar->codec_id == AV_CODEC_ID_MP3) {
        // MP3 in AVI is counted in frames: sample size 0, one sample per frame, scale and rate from
        // the frame's 1152 samples at 48000 Hz, the length in frames. The WAVE file's block
        // alignment of 1 would make the stream header count bytes as samples, and players that
        // trust the header would compute hours of sound.
        soundOut->codecpar->block_align = 0;
        soundOut->codecpar->frame_size = kMp3FrameSamples;
    }
    if (!out.begin(&result.error))
        return result;

    Packet vp(av_packet_alloc()), sp(av_packet_alloc());
    bool videoDone = !video, soundDone = !sound;
    const AVRational soundTb{1, kMp3SampleRate};
    // The sound's position in samples; silent frames first, when the sound starts late.
    qint64 soundSamples = 0;
    // At most one of the two counts is above zero. A shift of 5 writes 5 silent frames, 5 × 24 =
    // 120 ms, while -5 drops the first 5 frames read.
    int toSkip = shiftFrames < 0 ? -shiftFrames : 0;
    int silent = shiftFrames > 0 ? shiftFrames : 0;
    const QByteArray silence = silentMp3Frame();

    auto nextVideo = [&]() -> bool {
        for (;;) {
            const int r = av_read_frame(video.get(), vp.get());
            if (r < 0)
                return false;
            if (vp->stream_index == 0)
                return true;
            av_packet_unref(vp.get());
        }
    };
    // Delivers the silent frames first, then the file's own frames after the skipped ones. Either
    // way sp->duration leaves here in samples, which the copy loop relies on.
    auto nextSound = [&]() -> bool {
        if (silent > 0) {
            av_new_packet(sp.get(), silence.size());
            memcpy(sp->data, silence.constData(), size_t(silence.size()));
            sp->duration = kMp3FrameSamples;
            --silent;
            return true;
        }
        for (;;) {
            const int r = av_read_frame(sound.get(), sp.get());
            if (r < 0)
                return false;
            if (sp->stream_index != 0) {
                av_packet_unref(sp.get());
                continue;
            }
            if (toSkip > 0) {
                --toSkip;
                av_packet_unref(sp.get());
                continue;
            }
            sp->duration = av_rescale_q(sp->duration > 0 ? sp->duration : kMp3FrameSamples,
                                        sound->streams[0]->time_base, soundTb);
            return true;
        }
    };
    bool haveVideo = !videoDone && nextVideo();
    bool haveSound = !soundDone && nextSound();
    while (haveVideo || haveSound) {
        // Hand the muxer the earlier of the two packets; it interleaves them in the file.
        bool takeVideo = haveVideo;
        if (haveVideo && haveSound) {
            const AVStream *vs = video->streams[0];
            const qint64 vts = vp->dts != AV_NOPTS_VALUE ? vp->dts : vp->pts;
            // A tie goes to the picture, and a picture packet without a timestamp goes out at
            // once, as there is nothing to compare.
            takeVideo =
                vts == AV_NOPTS_VALUE || av_compare_ts(vts, vs->time_base, soundSamples, soundTb) <= 0;
        }
        if (takeVideo) {
            vp->stream_index = videoOut->index;
            av_packet_rescale_ts(vp.get(), video->streams[0]->time_base, videoOut->time_base);
            // The byte position refers to the input file and means nothing in the output, so it is
            // marked unknown.
            vp->pos = -1;
            if (!out.write(vp.get(), &result.error))
                return result;
            ++result.videoPackets;
            haveVideo = nextVideo();
        } else {
            // Kept in samples before the field is rescaled, because soundSamples counts in
            // samples.
            const qint64 duration = sp->duration;
            sp->stream_index = soundOut->index;
            // Timestamps come from the samples written so far, so dropped or added frames leave no
            // gap. With 1152-sample frames the fourth starts at 3456 samples, 72 ms at 48000 Hz.
            sp->pts = sp->dts = av_rescale_q(soundSamples, soundTb, soundOut->time_base);
            sp->duration = av_rescale_q(duration, soundTb, soundOut->time_base);
            sp->pos = -1;
            soundSamples += duration;
            if (!out.write(sp.get(), &result.error))
                return result;
            ++result.soundFrames;
            haveSound = nextSound();
        }
    }
    if (!out.finish(&result.error))
        return result;
    result.ok = true;
    return result;
}

} // namespace qm
