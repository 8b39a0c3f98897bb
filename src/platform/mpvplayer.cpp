#include "platform/mpvplayer.h"

#include <QMetaObject>

#include <mpv/client.h>
#include <mpv/render.h>

#include <clocale>

namespace qm
{

void MpvPlayer::wakeUp(void *context)
{
    // Called on libmpv's threads: only posts to the main thread.
    auto *player = static_cast<MpvPlayer *>(context);
    QMetaObject::invokeMethod(
        player, [player] { player->handleEvents(); }, Qt::QueuedConnection);
}

void MpvPlayer::renderUpdate(void *context)
{
    auto *player = static_cast<MpvPlayer *>(context);
    QMetaObject::invokeMethod(
        player, [player] { player->handleRenderUpdate(); }, Qt::QueuedConnection);
}

MpvPlayer::MpvPlayer(QObject *parent) : QObject(parent)
{
    // libmpv refuses to start unless numbers are read the C way.
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = mpv_create();
    if (!m_mpv) {
        m_startupError = QStringLiteral("the player library could not be started");
        return;
    }
    const std::pair<const char *, const char *> options[] = {
        {"vo", "libmpv"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"osc", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"hwdec", "no"},
        {"audio-client-name", "Quillmoor"},
        {"background", "#F0FBFF"},
        {"sub-auto", "no"},
        {"audio-display", "no"},
    };
    for (const auto &[name, value] : options)
        mpv_set_option_string(m_mpv, name, value);
    if (const int rc = mpv_initialize(m_mpv); rc < 0) {
        m_startupError = QString::fromUtf8(mpv_error_string(rc));
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (const int rc = mpv_render_context_create(&m_render, m_mpv, params); rc < 0) {
        m_startupError = QString::fromUtf8(mpv_error_string(rc));
        m_render = nullptr;
        return;
    }
    mpv_render_context_set_update_callback(m_render, renderUpdate, this);
    mpv_set_wakeup_callback(m_mpv, wakeUp, this);
}

MpvPlayer::~MpvPlayer()
{
    if (!m_mpv)
        return;
    // No wake-up runs once these return; the render context goes before the core.
    mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    if (m_render) {
        mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
        mpv_render_context_free(m_render);
    }
    mpv_terminate_destroy(m_mpv);
}

void MpvPlayer::play(const QString &path)
{
    if (!isReady()) {
        emit playFailed(m_startupError);
        return;
    }
    m_loaded = false;
    setPaused(false);
    const QByteArray file = path.toUtf8();
    const char *command[] = {"loadfile", file.constData(), "replace", nullptr};
    mpv_node result{};
    if (const int rc = mpv_command_ret(m_mpv, command, &result); rc < 0) {
        emit playFailed(QString::fromUtf8(mpv_error_string(rc)));
        return;
    }
    // libmpv names the new entry; older libraries do not, and any entry then counts.
    m_entry = -1;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                result.u.list->values[i].format == MPV_FORMAT_INT64)
                m_entry = result.u.list->values[i].u.int64;
        }
    }
    mpv_free_node_contents(&result);
}

void MpvPlayer::setPaused(bool paused)
{
    if (!m_mpv)
        return;
    int flag = paused ? 1 : 0;
    mpv_set_property(m_mpv, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::stop()
{
    if (!m_mpv)
        return;
    m_loaded = false;
    const char *command[] = {"stop", nullptr};
    mpv_command(m_mpv, command);
}

void MpvPlayer::seek(double seconds)
{
    if (!m_mpv || !m_loaded)
        return;
    const QByteArray to = QByteArray::number(seconds, 'f', 3);
    const char *command[] = {"seek", to.constData(), "absolute", nullptr};
    mpv_command_async(m_mpv, 0, command);
}

void MpvPlayer::setVolume(double volume)
{
    if (m_mpv)
        mpv_set_property(m_mpv, "volume", MPV_FORMAT_DOUBLE, &volume);
}

void MpvPlayer::setSpeed(double rate)
{
    if (m_mpv)
        mpv_set_property(m_mpv, "speed", MPV_FORMAT_DOUBLE, &rate);
}

double MpvPlayer::position() const
{
    double value = 0;
    if (!m_mpv || !m_loaded || mpv_get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &value) < 0)
        return 0;
    return value > 0 ? value : 0;
}

double MpvPlayer::duration() const
{
    double value = 0;
    if (!m_mpv || !m_loaded || mpv_get_property(m_mpv, "duration", MPV_FORMAT_DOUBLE, &value) < 0)
        return 0;
    return value > 0 ? value : 0;
}

QSize MpvPlayer::videoSize() const
{
    int64_t w = 0, h = 0;
    if (!m_mpv || !m_loaded || mpv_get_property(m_mpv, "width", MPV_FORMAT_INT64, &w) < 0 ||
        mpv_get_property(m_mpv, "height", MPV_FORMAT_INT64, &h) < 0)
        return {};
    return QSize(int(w), int(h));
}

bool MpvPlayer::render(QImage &picture)
{
    if (!m_render || picture.isNull())
        return false;
    if (picture.format() != QImage::Format_RGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    int size[2] = {picture.width(), picture.height()};
    size_t stride = size_t(picture.bytesPerLine());
    char format[] = "bgr0"; // Format_RGB32 as bytes on a little-endian machine
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},      {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride}, {MPV_RENDER_PARAM_SW_POINTER, picture.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return mpv_render_context_render(m_render, params) >= 0;
}

QImage MpvPlayer::grabFrame(QString *error) const
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return QImage();
    };
    if (!m_mpv || !m_loaded)
        return fail(QStringLiteral("no clip is playing"));
    if (videoSize().isEmpty())
        return fail(QStringLiteral("this clip has no picture"));
    const char *command[] = {"screenshot-raw", "video", nullptr};
    mpv_node result{};
    if (const int rc = mpv_command_ret(m_mpv, command, &result); rc < 0)
        return fail(QString::fromUtf8(mpv_error_string(rc)));
    qint64 w = 0, h = 0, stride = 0;
    QByteArray format;
    const mpv_byte_array *data = nullptr;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            const char *key = result.u.list->keys[i];
            const mpv_node &value = result.u.list->values[i];
            if (value.format == MPV_FORMAT_INT64 && qstrcmp(key, "w") == 0)
                w = value.u.int64;
            else if (value.format == MPV_FORMAT_INT64 && qstrcmp(key, "h") == 0)
                h = value.u.int64;
            else if (value.format == MPV_FORMAT_INT64 && qstrcmp(key, "stride") == 0)
                stride = value.u.int64;
            else if (value.format == MPV_FORMAT_STRING && qstrcmp(key, "format") == 0)
                format = value.u.string;
            else if (value.format == MPV_FORMAT_BYTE_ARRAY && qstrcmp(key, "data") == 0)
                data = value.u.ba;
        }
    }
    QImage frame;
    if (data && w > 0 && h > 0 && stride >= w * 4 && qint64(data->size) >= stride * h &&
        (format == "bgr0" || format == "bgra"))
        frame =
            QImage(static_cast<const uchar *>(data->data), int(w), int(h), int(stride), QImage::Format_RGB32)
                .copy();
    mpv_free_node_contents(&result);
    if (frame.isNull())
        return fail(QStringLiteral("the player gave no frame"));
    return frame;
}

void MpvPlayer::handleEvents()
{
    while (m_mpv) {
        mpv_event *event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_FILE_LOADED:
            m_loaded = true;
            emit fileLoaded();
            break;
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            if (m_entry >= 0 && end->playlist_entry_id != m_entry)
                break; // the end of a file replaced since
            // Without a sound device a clip still plays (silently); libmpv then names the missing
            // sound output as the reason the file ended, though the picture ran to its end.
            const bool playedSilently = end->reason == MPV_END_FILE_REASON_ERROR &&
                                        end->error == MPV_ERROR_AO_INIT_FAILED && m_loaded;
            if (end->reason == MPV_END_FILE_REASON_EOF || playedSilently) {
                m_loaded = false;
                emit endOfFile();
            } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
                m_loaded = false;
                emit playFailed(QString::fromUtf8(mpv_error_string(end->error)));
            }
            break;
        }
        default:
            break;
        }
    }
}

void MpvPlayer::handleRenderUpdate()
{
    if (m_render && (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
        emit frameReady();
}

} // namespace qm
