/*
 * Turns grabbed screen frames into one encoded video stream in an AVI file. open() builds the
 * chain in memory (muxer, encoder, reusable frame and packet, pixel converter) and creates the
 * file last; write() converts a frame, sends it to the encoder and calls drain(), which moves
 * finished packets to the file; close() flushes the encoder and writes the trailer. m_failed links
 * them: once set it stops further writes, while close() still finishes the file. release() frees
 * whatever part of the chain exists, so a failed open() and a finished close() end in the same
 * state.
 */
#include "recorder/aviwriter.h"

#include "core/capturetiming.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace qm
{

namespace
{

// Only 16 selects 5-6-5 pixels; any other depth is read as four bytes a pixel, with the fourth
// ignored.
AVPixelFormat sourceFormat(int bitsPerPixel)
{
    return bitsPerPixel == 16 ? AV_PIX_FMT_RGB565LE : AV_PIX_FMT_BGR0;
}

// Quality, speed and key frames on the encoder's own options. Options an encoder lacks are skipped.
void applyQuality(AVCodecContext *ctx, int quality)
{
    void *priv = ctx->priv_data;
    if (priv && av_opt_find(priv, "crf", nullptr, 0, 0)) {
        av_opt_set_int(priv, "crf", crfForQuality(quality), 0);
        // A screen recorder must keep up with the screen: the fast end of each encoder's range.
        av_opt_set(priv, "preset", "veryfast", 0);
        av_opt_set(priv, "deadline", "realtime", 0);
        av_opt_set(priv, "usage", "realtime", 0);
        av_opt_set_int(priv, "cpu-used", 8, 0);
        return;
    }
    // An encoder without "crf" works at a fixed quantiser scale, given in lambda units of 118 per
    // step: a scale of 4 becomes 472.
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * qscaleForQuality(quality);
}

} // namespace

QString avErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

AVCodecContext *openRecordingEncoder(const QString &encoderName, int width, int height, int playbackRate,
                                     int quality, int keyFrameInterval, int bitsPerPixel, bool globalHeader,
                                     QString *why)
{
    const AVCodec *codec = avcodec_find_encoder_by_name(encoderName.toLatin1().constData());
    if (!codec || codec->type != AVMEDIA_TYPE_VIDEO) {
        *why = QStringLiteral("The video compressor \"%1\" is not installed.").arg(encoderName);
        return nullptr;
    }
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    if (!ctx) {
        *why = QStringLiteral("Out of memory.");
        return nullptr;
    }
    const AVPixelFormat src = sourceFormat(bitsPerPixel);
    ctx->width = width;
    ctx->height = height;
    // One tick is one frame position, so a position can serve as pts unchanged: at a rate of 25,
    // position 50 lies at 2 seconds.
    ctx->time_base = AVRational{1, playbackRate};
    ctx->framerate = AVRational{playbackRate, 1};
    ctx->gop_size = keyFrameInterval;
    // Without B-frames the packets leave in display order; AVI stores no presentation times that
    // could restore another order.
    ctx->max_b_frames = 0;
    ctx->pix_fmt =
        codec->pix_fmts ? avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, src, 0, nullptr) : src;
    ctx->sample_aspect_ratio = AVRational{1, 1};
    if (globalHeader)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The options must be set before avcodec_open2(), which reads them when it starts the encoder.
    applyQuality(ctx, quality);
    const int rc = avcodec_open2(ctx, codec, nullptr);
    if (rc < 0) {
        *why = QStringLiteral("The video compressor \"%1\" refused a %2x%3 frame: %4")
                   .arg(encoderName)
                   .arg(width)
                   .arg(height)
                   .arg(avErrorText(rc));
        avcodec_free_context(&ctx);
        return nullptr;
    }
    return ctx;
}

AviWriter::~AviWriter()
{
    close();
}

bool AviWriter::fail(const QString &what, int code)
{
    m_failed = true;
    m_error = code ? what + QStringLiteral(": ") + avErrorText(code) : what;
    return false;
}

bool AviWriter::open(const AviWriterSettings &s)
{
    close();
    m_failed = false;
    m_error.clear();
    m_framesWritten = 0;
    m_path = s.path;
    const QFileInfo there(s.path);
    // A claimed name counts only while it is still an empty regular file. The link test below is
    // separate because exists() follows links and is false for a dangling one.
    const bool ownClaim = s.claimed && there.isFile() && !there.isSymLink() && there.size() == 0;
    if (!ownClaim && (there.exists() || there.isSymLink()))
        return fail(QStringLiteral("\"%1\" exists already; it is not overwritten").arg(s.path), 0);

    const QByteArray path = QFile::encodeName(s.path);
    int rc = avformat_alloc_output_context2(&m_format, nullptr, "avi", path.constData());
    if (rc < 0 || !m_format)
        return fail(QStringLiteral("Cannot set up the AVI file"), rc);
    QString why;
    m_codec =
        openRecordingEncoder(s.encoderName, s.width, s.height, s.playbackRate, s.quality, s.keyFrameInterval,
                             s.bitsPerPixel, (m_format->oformat->flags & AVFMT_GLOBALHEADER) != 0, &why);
    if (!m_codec) {
        release();
        return fail(why, 0);
    }
    m_stream = avformat_new_stream(m_format, nullptr);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_stream || !m_frame || !m_packet) {
        release();
        return fail(QStringLiteral("Out of memory"), 0);
    }
    // This is a request only: avformat_write_header() may choose another time base, which is why
    // drain() rescales each packet.
    m_stream->time_base = m_codec->time_base;
    m_stream->avg_frame_rate = m_codec->framerate;
    avcodec_parameters_from_context(m_stream->codecpar, m_codec);

    m_frame->format = m_codec->pix_fmt;
    m_frame->width = s.width;
    m_frame->height = s.height;
    rc = av_frame_get_buffer(m_frame, 0);
    if (rc < 0) {
        release();
        return fail(QStringLiteral("Out of memory"), rc);
    }
    m_sws = sws_getContext(s.width, s.height, sourceFormat(s.bitsPerPixel), s.width, s.height,
                           m_codec->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_sws) {
        release();
        return fail(QStringLiteral("Cannot convert screen frames for the compressor"), 0);
    }

    // Every frame goes to the disk as it is written: a full disk shows at once, and a crash loses
    // nothing that was already recorded.
    m_format->flush_packets = 1;
    rc = avio_open(&m_format->pb, path.constData(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        release();
        return fail(QStringLiteral("Cannot create \"%1\"").arg(s.path), rc);
    }
    rc = avformat_write_header(m_format, nullptr);
    // release() closes the file before it is removed; a claimed empty file is removed as well.
    if (rc < 0) {
        release();
        QFile::remove(s.path);
        return fail(QStringLiteral("Cannot write to \"%1\"").arg(s.path), rc);
    }
    m_headerWritten = true;
    return true;
}

bool AviWriter::write(const GrabbedFrame &frame)
{
    if (!isOpen() || m_failed)
        return false;
    // The converter and m_frame were made for one size, so a frame of another size counts as a
    // failure instead of being scaled.
    if (frame.width != m_frame->width || frame.height != m_frame->height)
        return fail(QStringLiteral("A frame of another size reached the writer"), 0);
    // The encoder may still hold the previous picture's buffer; this takes a new buffer then, so
    // the picture being encoded is not overwritten.
    int rc = av_frame_make_writable(m_frame);
    if (rc < 0)
        return fail(QStringLiteral("Out of memory"), rc);
    const uint8_t *src[4] = {frame.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {frame.stride, 0, 0, 0};
    sws_scale(m_sws, src, srcStride, 0, frame.height, m_frame->data, m_frame->linesize);
    m_frame->pts = frame.position;
    m_frame->pict_type = AV_PICTURE_TYPE_NONE;
    rc = avcodec_send_frame(m_codec, m_frame);
    if (rc < 0)
        return fail(QStringLiteral("The compressor failed"), rc);
    if (!drain())
        return false;
    ++m_framesWritten;
    return true;
}

bool AviWriter::drain()
{
    for (;;) {
        int rc = avcodec_receive_packet(m_codec, m_packet);
        // EAGAIN means that the encoder wants another frame, EOF that a flush is complete; neither
        // is a failure.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return fail(QStringLiteral("The compressor failed"), rc);
        av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        rc = av_write_frame(m_format, m_packet);
        av_packet_unref(m_packet);
        // A write error can stay in the I/O context without being returned by the muxer, so it is
        // asked for too.
        if (rc >= 0 && m_format->pb->error < 0)
            rc = m_format->pb->error;
        if (rc < 0)
            return fail(QStringLiteral("Cannot write to \"%1\"").arg(m_path), rc);
    }
}

bool AviWriter::close()
{
    // A repeated call reports the result of the last file again; a writer that was never opened
    // gives true.
    if (!m_format)
        return !m_failed;
    bool ok = !m_failed;
    if (m_headerWritten) {
        if (!m_failed) {
            avcodec_send_frame(m_codec, nullptr);
            ok = drain() && ok;
        }
        // The index and the header's sizes are written even after a failed write, so what reached the
        // disk plays.
        int rc = av_write_trailer(m_format);
        if (rc >= 0 && m_format->pb && m_format->pb->error < 0)
            rc = m_format->pb->error;
        // Only the first failure is reported: a later one does not replace its text.
        if (rc < 0 && ok)
            ok = fail(QStringLiteral("Cannot finish \"%1\"").arg(m_path), rc);
    }
    if (m_format->pb) {
        const int rc = avio_closep(&m_format->pb);
        if (rc < 0 && ok)
            ok = fail(QStringLiteral("Cannot close \"%1\"").arg(m_path), rc);
    }
    release();
    return ok;
}

void AviWriter::release()
{
    // avformat_free_context() frees the stream but not the file handle, so the handle goes first.
    // m_failed and m_error are kept for the caller.
    if (m_format && m_format->pb)
        avio_closep(&m_format->pb);
    avformat_free_context(m_format);
    m_format = nullptr;
    m_stream = nullptr;
    avcodec_free_context(&m_codec);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    sws_freeContext(m_sws);
    m_sws = nullptr;
    m_headerWritten = false;
}

} // namespace qm
