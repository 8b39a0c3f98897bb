#pragma once
// The renumbering of the ffmpeg engine: every listed picture, in list order, becomes a JPEG named
// with a five-digit sequence number ("00000.jpg", "00001.jpg", ...) in the image work folder, so
// ffmpeg can read them as one numbered sequence.
//
// All copies get one frame size: the custom frame size when one is given, else the (evened) size of
// the first picture that can be read. A picture of another size or orientation is scaled to fit and
// centred on black; transparent parts become black; the orientation a camera stored is applied.
// A picture that cannot be read (damaged, empty, not a picture whatever its name says) is skipped:
// the numbers stay gapless and the skip is reported with its reason.
//
// A JPEG that already has the frame's size and no stored turn is copied as it is.
//
// The pictures are decoded and written on worker threads of this object (one per core, up to four,
// at a lower priority than the window), then numbered in list order; the main thread polls
// progress() (the 40 ms renumber step) and is told by finished() when the last one is done.

#include "core/slideshowrules.h"

#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QImageReader;

namespace qm
{

// The picture's size as shown: after the orientation a camera stored with it.
QSize shownPictureSize(const QImageReader &reader);

class PictureRenumber : public QObject
{
    Q_OBJECT
public:
    struct Job {
        QString imageFolder;                       // ends with '/'
        QStringList pictures;                      // names in list order
        QString workFolder;                        // ends with '/'
        std::optional<slideshow::FrameSize> frame; // the custom frame size, if any
        int jpegQuality = 90;
    };

    struct Progress {
        int index = 0;       // pictures handled so far (read or skipped)
        int written = 0;     // numbered copies written
        QString current;     // path of the picture handled last
        QStringList skipped; // "<name>: <reason>" per picture that was skipped
        bool finished = false;
        QString writeError; // a copy that could not be written stops the run: why
    };

    explicit PictureRenumber(QObject *parent = nullptr);
    ~PictureRenumber() override; // stops and joins the worker

    // Main thread. Stops a previous run first (waits for its current picture).
    void start(Job job);
    // Main thread. Asks the worker to stop after its current picture and waits for it.
    void stop();
    bool running() const;
    Progress progress() const;

signals:
    // The worker is done (every picture handled, or a copy could not be written). Not raised after
    // stop(). Delivered on the main thread.
    void finished();

private:
    // Called on the worker thread.
    void work(const Job &job);
    void update(const std::function<void(Progress &)> &change);

    mutable QMutex m_mutex;
    Progress m_progress;
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
};

} // namespace qm
