#pragma once
// The two byte operations of the "Add Audio/Join MP3" tab, both on a worker thread so the window
// stays responsive while hundreds of megabytes are appended:
// - "Join MP3 File In List": the ticked MP3 files become one "Joined.mp3" (`next free name`, taken as
//   it is chosen) in the join-audio folder (or the audio save folder), with its result row; a join
//   that cannot fit on the drive is refused at once, and the written file is held to its inputs'
//   decoded length (one frame a seam) before the row says it is done;
// - "Apply": the ticked files become the add-sound file (one copied, several joined), which every
//   later conversion with "Add Sound (Replace)" puts under its video.
// Several files are joined without a gap or an overlap at the seams: ffmpeg decodes each without
// its encoder delay and padding and encodes the joined sound once, with the first file's tags
// (frames appended end to end would keep every file's delay and padding, each later seam later).
//
//   qm::Mp3JoinRun mp3(window, audioWindow, conversionRun, toolFolder);
//   connect(joinButton, &QPushButton::clicked, &mp3, &qm::Mp3JoinRun::btnJoinMp3FileClick);
//
// Main thread only, every member; joinMp3Files runs on any thread.

#include "core/mp3frames.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace qm
{

struct ClaimedFile;
class AudioWindow;
class ConversionRun;
class ConversionWindow;

// The MP3 layout of a file (mp3::readMp3Layout); not audio when it cannot be read.
mp3::Mp3Layout mp3LayoutOfFile(const QString &path);

struct Mp3JoinResult {
    QString error; // empty when the output was written
    qint64 bytes = 0;
};
// Writes the inputs, in order, into output (created or truncated). One input is copied byte for
// byte; several are joined as above by ffmpeg 24503 of toolFolder, waited for here (on the calling
// thread). A missing, unreadable or non-MP3 input stops the join with a reason naming it, a full disk
// with "the disk is full", and a written file that does not decode for its inputs' length with how
// long it is; the output then holds whatever was written and is the caller's to delete.
Mp3JoinResult joinMp3Files(const QStringList &inputs, const QString &output, const QString &toolFolder);

inline const QString kNoMp3InListMessage = QStringLiteral("There is no mp3 file in list to add !");
inline const QString kCheckMp3Message =
    QStringLiteral("Please check the checkbox(es) to select audio file(s) to add!");
inline const QString kJoinedDoneText =
    QStringLiteral("Joined file done. Doubleclick on the filename to play !");

class Mp3JoinRun : public QObject
{
    Q_OBJECT
public:
    Mp3JoinRun(ConversionWindow &window, AudioWindow &audioWindow, ConversionRun &run, QString toolFolder,
               QObject *parent = nullptr);

    // "Join MP3 File In List".
    void btnJoinMp3FileClick();
    // "Apply": prepares the add-sound file from the ticked rows.
    void btnAddAudioClick();
    // True while a join or an Apply copies (the MP3 join flag).
    bool busy() const { return m_busy; }
    // Why the last join failed (empty when it wrote its file).
    QString lastError() const { return m_lastError; }

signals:
    // A join ended: its output (deleted again when it failed) and whether it was written.
    void joinFinished(const QString &output, bool ok);
    // An Apply ended: the add-sound file is ready (ok) or stayed as it was.
    void applyFinished(bool ok);

private:
    // The full paths of the ticked rows, in list order.
    QStringList tickedFiles() const;
    bool refuseWhileBusy();
    void joinDone(const ClaimedFile &claim, int runId, const Mp3JoinResult &result);
    void applyDone(const QString &soundFile, const QString &part, int fileCount, const Mp3JoinResult &result);

    ConversionWindow &m_window;
    AudioWindow &m_audio;
    ConversionRun &m_run;
    QString m_toolFolder;
    bool m_busy = false;
    QString m_lastError;
};

} // namespace qm
