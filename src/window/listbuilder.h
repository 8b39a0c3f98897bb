#pragma once
// The list builders: the video builder (ThreadVideoFileInfoList) probes the rows of the showing
// video list (Video Source or Join) one after another with "BuildListInfo" and fills their Frame
// size and Duration; the audio builder (ThreadAudioFileInfoList) does the same for the showing
// audio list (Audio or Add Audio/Join MP3) with "BuildAudioInfo" and fills the Info column.
//
// Rows are launched in list order, up to one probe per usable core at once (ClipProbes::probeSlots;
// twice that through the probe helper, so its threads never wait for a path); each
// row is written as soon as its own answer arrives, and a row that ends starts the next launch at
// once. The builder's poll (110 ms video, 120 ms audio) watches the list stop flag. A build ends
// when every row was probed or the list stop flag is raised (the probes in flight still write
// their rows), with its done message in the log ("Build Video List Done.", "Build Join Video List
// Done.", "Build Audio List Done.", "Build AddAudio List Done."), and resets its indexes. Stopping
// its monitor (Cancel stops the group ThreadGroupCancel) or starting a new build (another folder)
// ends the probes in flight too; their rows stay as they were.
//
// Main thread only.

#include "window/clipprobe.h"

#include <QObject>
#include <QString>

#include <memory>

namespace qm
{

class Monitors;

class ListBuilder : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Video, Audio };

    ListBuilder(Kind kind, ClipProbes &probes, QObject *parent = nullptr);
    ~ListBuilder() override;

    // Starts a build of the showing list: next index 0, highest launched -1, first step at once.
    // (The caller lowers the list stop flag, and raises the audio-build flag for the audio list.)
    void start();
    // Ends a running build at once, as the end of the list does (indexes reset, done message).
    void stop();
    bool isRunning() const { return m_running; }

    // The next row to launch, and the row launched last.
    int nextIndex() const { return m_next; }
    int highestLaunched() const { return m_highest; }
    // The poll period: 110 ms for the video builder, 120 ms for the audio builder.
    int periodMs() const;
    // The monitor name: ThreadVideoFileInfoList or ThreadAudioFileInfoList.
    QString monitorName() const;

signals:
    // The build ended (all rows, list stop flag, or stop()).
    void finished();

private:
    void step();
    void finish();
    void rowDone(quint64 build);
    int listCount() const;
    ClipProbes::Kind probeKind() const;

    Kind m_kind;
    ClipProbes &m_probes;
    Monitors *m_monitors = nullptr;
    std::unique_ptr<Monitors> m_ownMonitors;
    bool m_running = false;
    int m_next = 0;
    int m_highest = -1;
    int m_pending = 0;   // rows launched by this build whose row is not written yet
    quint64 m_build = 0; // counts builds, so a probe of an ended build does not move a new one
};

} // namespace qm
