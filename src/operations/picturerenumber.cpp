#include "operations/picturerenumber.h"

#include "platform/jpegscale.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMetaObject>
#include <QPainter>
#include <QTransform>

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace qm
{

QSize shownPictureSize(const QImageReader &reader)
{
    const QSize raw = reader.size();
    return (reader.transformation() & QImageIOHandler::TransformationRotate90) ? raw.transposed() : raw;
}

PictureRenumber::PictureRenumber(QObject *parent) : QObject(parent) {}

PictureRenumber::~PictureRenumber()
{
    stop();
}

void PictureRenumber::start(Job job)
{
    stop();
    m_stop = false;
    {
        QMutexLocker lock(&m_mutex);
        m_progress = {};
    }
    m_worker = std::thread([this, job = std::move(job)] { work(job); });
}

void PictureRenumber::stop()
{
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
}

bool PictureRenumber::running() const
{
    QMutexLocker lock(&m_mutex);
    return m_worker.joinable() && !m_progress.finished && !m_stop;
}

PictureRenumber::Progress PictureRenumber::progress() const
{
    QMutexLocker lock(&m_mutex);
    return m_progress;
}

void PictureRenumber::update(const std::function<void(Progress &)> &change)
{
    QMutexLocker lock(&m_mutex);
    change(m_progress);
}

namespace
{

// The frame of a run without a custom size: the (evened) size of the first picture whose header reads.
std::optional<QSize> firstPictureFrame(const PictureRenumber::Job &job, const std::atomic<bool> &stop)
{
    for (const QString &name : job.pictures) {
        if (stop)
            break;
        QImageReader reader(job.imageFolder + name);
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(true);
        const QSize shown = shownPictureSize(reader);
        if (shown.isValid() && !shown.isEmpty()) {
            const slideshow::FrameSize even = slideshow::evenFrameSize(shown.width(), shown.height());
            return QSize(even.width, even.height);
        }
    }
    return std::nullopt;
}

struct Converted {
    QString reason;           // empty when the copy was written
    bool writeFailed = false; // the picture was read, its copy could not be written
};

// The camera's stored orientation applied to a picture read without it (as Qt's readers apply it).
QImage turned(const QImage &picture, QImageIOHandler::Transformations t)
{
    if (t == QImageIOHandler::TransformationNone)
        return picture;
    if (t == QImageIOHandler::TransformationRotate270)
        return picture.transformed(QTransform().rotate(270));
    QImage out =
        picture.mirrored(t & QImageIOHandler::TransformationMirror, t & QImageIOHandler::TransformationFlip);
    if (t & QImageIOHandler::TransformationRotate90)
        out = out.transformed(QTransform().rotate(90));
    return out;
}

// A JPEG into another frame size: decoded by libjpeg-turbo straight at (nearly) the size it is
// shown at, scaled the rest of the way, centred on black and encoded from 24-bit RGB.
Converted convertJpeg(const QImageReader &reader, const QString &path, const QString &target,
                      const QSize &frame, const QSize &fit, int quality)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {file.errorString()};
    const QImageIOHandler::Transformations t = reader.transformation();
    const bool across = t & QImageIOHandler::TransformationRotate90;
    const QSize stored = across ? fit.transposed() : fit;
    QString error;
    QImage picture = decodeJpegScaled(file.readAll(), stored, &error);
    if (picture.isNull())
        return {error.isEmpty() ? QStringLiteral("not a readable picture") : error};
    if (picture.size() != stored)
        picture = picture.scaled(stored, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture = turned(picture, t);
    if (picture.format() != QImage::Format_RGB888)
        picture = picture.convertToFormat(QImage::Format_RGB888);
    if (picture.size() != frame) {
        QImage canvas(frame, QImage::Format_RGB888);
        canvas.fill(Qt::black);
        const int left = (frame.width() - picture.width()) / 2, top = (frame.height() - picture.height()) / 2;
        const qsizetype rowBytes = qsizetype(picture.width()) * 3;
        for (int y = 0; y < picture.height() && y + top < frame.height(); ++y)
            std::memcpy(canvas.scanLine(y + top) + qsizetype(left) * 3, picture.constScanLine(y),
                        size_t(rowBytes));
        picture = canvas;
    }
    if (!writeJpegFile(picture, target, quality, &error))
        return {QStringLiteral("could not be written to ") + target + QStringLiteral(": ") + error, true};
    return {};
}

// One picture into a JPEG of the frame's size at target.
Converted convertPicture(const QString &path, const QString &target, const QSize &frame, int quality)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true); // a PNG named .jpg is still read
    reader.setAutoTransform(true);
    const QSize shown = shownPictureSize(reader);
    if (!shown.isValid() || shown.isEmpty())
        return {reader.errorString()};
    // A JPEG that already has the frame's size and needs no turning is copied as it is.
    if (reader.format() == "jpeg" && shown == frame &&
        reader.transformation() == QImageIOHandler::TransformationNone)
        return QFile::copy(path, target)
                   ? Converted{}
                   : Converted{QStringLiteral("could not be copied to ") + target, true};
    const QSize fit = shown.scaled(frame, Qt::KeepAspectRatio);
    if (reader.format() == "jpeg")
        return convertJpeg(reader, path, target, frame, fit, quality);
    if (fit.width() < shown.width()) // large photos decode faster straight to the smaller size
        reader.setScaledSize(
            (reader.transformation() & QImageIOHandler::TransformationRotate90) ? fit.transposed() : fit);
    const QImage picture = reader.read();
    if (picture.isNull())
        return {reader.errorString().isEmpty() ? QStringLiteral("not a readable picture")
                                               : reader.errorString()};
    QImage canvas(frame, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize placed = picture.size().scaled(frame, Qt::KeepAspectRatio);
        painter.drawImage(
            QRect(QPoint((frame.width() - placed.width()) / 2, (frame.height() - placed.height()) / 2),
                  placed),
            picture);
    }
    QImageWriter writer(target, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(canvas)) {
        QFile::remove(target);
        return {QStringLiteral("could not be written to ") + target + QStringLiteral(": ") +
                    writer.errorString(),
                true};
    }
    return {};
}

// The copy of picture i before it gets its number (still a "*.jpg", so a clean-up takes it too).
QString pendingName(const QString &workFolder, int i)
{
    return workFolder + QStringLiteral("w%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
}

} // namespace

// The pictures are converted by up to four threads at a lower priority than the window; then they
// get their numbers in list order, gapless over the skipped ones.
void PictureRenumber::work(const Job &job)
{
    const int count = job.pictures.size();
    QString failure;
    if (count > 100000)
        failure = QStringLiteral("more than 100000 pictures cannot be numbered with five digits");
    std::optional<QSize> frame;
    if (job.frame)
        frame = QSize(job.frame->width, job.frame->height);
    else if (failure.isEmpty())
        frame = firstPictureFrame(job, m_stop);

    std::vector<Converted> results(static_cast<size_t>(count));
    std::atomic<int> next{0};
    const auto convertAll = [&] {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
        for (int i = next++; i < count && !m_stop; i = next++) {
            const QString path = job.imageFolder + job.pictures.at(i);
            const Converted result =
                frame ? convertPicture(path, pendingName(job.workFolder, i), *frame, job.jpegQuality)
                      : Converted{QStringLiteral("not a readable picture")};
            results[static_cast<size_t>(i)] = result;
            update([&](Progress &p) {
                ++p.index;
                p.current = path;
            });
        }
    };
    if (failure.isEmpty()) {
        const int helpers = qBound(0, static_cast<int>(std::thread::hardware_concurrency()) - 1, 3);
        std::vector<std::thread> threads;
        for (int h = 0; h < helpers && h + 1 < count; ++h)
            threads.emplace_back(convertAll);
        convertAll();
        for (std::thread &t : threads)
            t.join();
    }

    int written = 0;
    QStringList skipped;
    for (int i = 0; i < count && failure.isEmpty() && !m_stop; ++i) {
        const Converted &result = results[static_cast<size_t>(i)];
        if (result.writeFailed) {
            failure = job.pictures.at(i) + QLatin1Char(' ') + result.reason;
            break;
        }
        if (!result.reason.isEmpty()) {
            skipped << job.pictures.at(i) + QStringLiteral(": ") + result.reason;
            continue;
        }
        const QString target = job.workFolder + slideshow::renumberedName(written);
        if (!QFile::rename(pendingName(job.workFolder, i), target)) {
            failure = QStringLiteral("could not name ") + target;
            break;
        }
        ++written;
    }
    const bool stopped = m_stop;
    update([&](Progress &p) {
        p.index = count;
        p.written = written;
        p.skipped = skipped;
        p.finished = true;
        p.writeError = failure;
    });
    if (!stopped)
        QMetaObject::invokeMethod(this, &PictureRenumber::finished, Qt::QueuedConnection);
}

} // namespace qm
