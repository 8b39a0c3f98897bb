/*
 * Builds the list of video encoders that can be used for AVI recordings by trying each candidate
 * on one black picture. build() runs these trials on a separate thread and posts the list back to
 * the table's own thread, where setEntries() stores it and emits ready(). That thread therefore
 * needs a running event loop, and the table stays without entries until the post is handled.
 */
#include "recorder/compressortable.h"

#include "recorder/aviwriter.h"

#include <QCoreApplication>
#include <QPointer>

#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

namespace qm
{

namespace
{

// Only the end of the name counts: "h264_nvenc" is skipped, "libx264" passes.
bool skippedByName(const QString &name)
{
    static const char *const kHardware[] = {"_vaapi", "_nvenc",        "_qsv",    "_v4l2m2m", "_omx",  "_amf",
                                            "_mf",    "_videotoolbox", "_vulkan", "_cuvid",   "_rkmpp"};
    for (const char *suffix : kHardware)
        if (name.endsWith(QLatin1String(suffix)))
            return true;
    return false;
}

// The encoder compresses one 320x240 screen frame into something.
bool acceptsSampleFrame(const AVCodec *codec)
{
    QString why;
    AVCodecContext *ctx =
        openRecordingEncoder(QString::fromLatin1(codec->name), 320, 240, 25, 7900, 300, 32, false, &why);
    if (!ctx)
        return false;
    bool accepted = false;
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    if (frame && packet) {
        frame->format = ctx->pix_fmt;
        frame->width = 320;
        frame->height = 240;
        if (av_frame_get_buffer(frame, 0) >= 0) {
            const ptrdiff_t linesizes[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2],
                                            frame->linesize[3]};
            av_image_fill_black(frame->data, linesizes, ctx->pix_fmt, AVCOL_RANGE_MPEG, 320, 240);
            frame->pts = 0;
            // The null frame ends the stream, so an encoder that holds pictures back must hand
            // over its packet now. Without it, the receive could ask for more input and a working
            // encoder would be dropped.
            if (avcodec_send_frame(ctx, frame) >= 0 && avcodec_send_frame(ctx, nullptr) >= 0)
                accepted = avcodec_receive_packet(ctx, packet) >= 0 && packet->size > 0;
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return accepted;
}

} // namespace

QList<CompressorEntry> enumerateCompressors()
{
    // Encoders that refuse the sample say so on the library's log; the table is the answer.
    const int level = av_log_get_level();
    // The AV1 library of SVT writes its banner itself unless told to keep to errors.
    if (qEnvironmentVariableIsEmpty("SVT_LOG"))
        qputenv("SVT_LOG", "1");
    // The log level belongs to the whole process, so the loop below must not return early past the
    // line that restores it.
    av_log_set_level(AV_LOG_QUIET);
    const AVOutputFormat *avi = av_guess_format("avi", nullptr, nullptr);
    QList<CompressorEntry> entries;
    void *it = nullptr;
    while (const AVCodec *codec = av_codec_iterate(&it)) {
        if (!av_codec_is_encoder(codec) || codec->type != AVMEDIA_TYPE_VIDEO)
            continue;
        const QString name = QString::fromLatin1(codec->name);
        if ((codec->capabilities & (AV_CODEC_CAP_EXPERIMENTAL | AV_CODEC_CAP_HARDWARE)) ||
            skippedByName(name))
            continue;
        // The query answers 0 for a codec AVI cannot hold and a negative value when it cannot
        // tell; both are dropped.
        if (avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL) != 1)
            continue;
        if (!acceptsSampleFrame(codec))
            continue;
        const QString longName = codec->long_name ? QString::fromUtf8(codec->long_name) : name;
        entries.append({name, longName + QStringLiteral(" (") + name + QLatin1Char(')')});
    }
    av_log_set_level(level);
    return entries;
}

// The order of preference outranks the order of the list: with libxvid at 0 and mpeg4 at 3 the
// result is 3. With neither present it is -1, an index BeginRecording refuses.
int defaultCompressorIndex(const QList<CompressorEntry> &entries)
{
    for (const char *preferred : {"mpeg4", "libxvid"})
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].shortName.compare(QLatin1String(preferred), Qt::CaseInsensitive) == 0)
                return i;
    return -1;
}

CompressorTable &CompressorTable::shared()
{
    // Never deleted, so the detached thread in build() can use its pointer to the table however
    // long the trials take.
    static CompressorTable *table = new CompressorTable;
    return *table;
}

QStringList CompressorTable::descriptions() const
{
    QStringList out;
    for (const CompressorEntry &e : m_entries)
        out << e.description;
    return out;
}

void CompressorTable::build()
{
    if (m_started)
        return;
    m_started = true;
    std::thread([this] {
        QList<CompressorEntry> entries = enumerateCompressors();
        QMetaObject::invokeMethod(
            this, [this, entries] { setEntries(entries); }, Qt::QueuedConnection);
    }).detach();
}

void CompressorTable::setEntries(const QList<CompressorEntry> &entries)
{
    // Also set here, so that a build() after a directly supplied list does not start the trials
    // and replace it.
    m_started = true;
    m_entries = entries;
    m_ready = true;
    emit ready();
}

} // namespace qm
