/*
 * Turns a job's pictures into a numbered run of JPEGs of one frame size, on a worker thread.
 * start() ends an earlier run and launches work(), which decodes, scales and centers each picture
 * on a black canvas and writes it to the work folder. Callers follow the run through the progress
 * record, guarded by m_mutex, and end it with m_stop, which the loop reads before each picture.
 */
#include "slideshow/picturerenumber.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMetaObject>
#include <QPainter>

namespace qm
{

// The reader reports the stored size. The Rotate90 bit is set in all quarter-turn transformations,
// 270 degrees included, so a photo stored as 4000x3000 and turned on its side gives 3000x4000.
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
    // The old thread must be joined first: assigning to a joinable std::thread terminates the
    // program.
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
    // Raised before the join, which then waits for at most the picture in hand.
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

void PictureRenumber::work(const Job &job)
{
    std::optional<QSize> frame;
    if (job.frame)
        frame = QSize(job.frame->width, job.frame->height);
    int written = 0;
    QString failure;
    for (int i = 0; i < job.pictures.size() && !m_stop; ++i) {
        const QString path = job.imageFolder + job.pictures.at(i);
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true); // a PNG named .jpg is still read
        reader.setAutoTransform(true);
        QString reason;
        QImage picture;
        const QSize shown = shownPictureSize(reader);
        if (!shown.isValid() || shown.isEmpty()) {
            reason = reader.errorString();
        } else {
            // Without a frame in the job, the first picture with a readable size sets it for the
            // whole run.
            if (!frame) {
                const slideshow::FrameSize even = slideshow::evenFrameSize(shown.width(), shown.height());
                frame = QSize(even.width, even.height);
            }
            const QSize fit = shown.scaled(*frame, Qt::KeepAspectRatio);
            // The scaled size applies before the rotation, hence the swap: 3000x4000 shown in a
            // 1280x720 frame fits as 540x720, so the reader is asked for 720x540.
            if (fit.width() < shown.width()) // large photos decode faster straight to the smaller size
                reader.setScaledSize((reader.transformation() & QImageIOHandler::TransformationRotate90)
                                         ? fit.transposed()
                                         : fit);
            picture = reader.read();
            if (picture.isNull())
                reason = reader.errorString();
        }
        if (picture.isNull()) {
            const QString line = job.pictures.at(i) + QStringLiteral(": ") +
                                 (reason.isEmpty() ? QStringLiteral("not a readable picture") : reason);
            update([&](Progress &p) {
                p.index = i + 1;
                p.current = path;
                p.skipped << line;
            });
            // written stays as it was, so a skipped picture leaves no gap in the numbers.
            continue;
        }
        const QString target = job.workFolder + slideshow::renumberedName(written);
        if (slideshow::renumberedName(written).isEmpty()) {
            failure = QStringLiteral("more than 100000 pictures cannot be numbered with five digits");
            break;
        }
        QImage canvas(*frame, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        {
            // The block ends the painter before the canvas is written.
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // Small pictures are enlarged here. A 540x720 picture in a 1280x720 frame lands at x =
            // (1280 - 540) / 2 = 370, y = 0.
            const QSize fit = picture.size().scaled(*frame, Qt::KeepAspectRatio);
            const QRect place(
                QPoint((frame->width() - fit.width()) / 2, (frame->height() - fit.height()) / 2), fit);
            painter.drawImage(place, picture);
        }
        QImageWriter writer(target, "jpeg");
        writer.setQuality(job.jpegQuality);
        if (!writer.write(canvas)) {
            failure =
                QStringLiteral("could not write ") + target + QStringLiteral(": ") + writer.errorString();
            QFile::remove(target);
            break;
        }
        ++written;
        update([&](Progress &p) {
            p.index = i + 1;
            p.written = written;
            p.current = path;
        });
    }
    const bool stopped = m_stop;
    // The final state is stored before the signal is queued, so its receiver finds it complete.
    update([&](Progress &p) {
        p.finished = true;
        p.writeError = failure;
    });
    if (!stopped)
        QMetaObject::invokeMethod(this, &PictureRenumber::finished, Qt::QueuedConnection);
}

} // namespace qm
