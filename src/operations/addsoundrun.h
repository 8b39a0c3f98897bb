#pragma once
// The sound replacement after a conversion with "Add Sound (Replace)": the converted video (written
// without sound) and the add-sound file go through mkvmerge or MEncoder ("AddSound") into a
// temporary file, which replaces the video only when the job succeeded and the file holds a picture
// and a sound stream. The converted video is never lost: on any failure it stays at its path and
// the row says so. ThreadAudioAdd shows "Finalizing..." meanwhile.
//
//   qm::AddSoundRun sound(window, conversionRun, jobs, monitors, toolFolder);
//   sound.install();  // the conversion run hands finished "Add Sound (Replace)" runs over
//
// Main thread only, every member.

#include "core/addsoundrules.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace qm
{

class ChildLauncher;
class ConversionRun;
class ConversionWindow;
class JobTable;
class Monitors;
struct JobEnd;

class AddSoundRun : public QObject
{
    Q_OBJECT
public:
    AddSoundRun(ConversionWindow &window, ConversionRun &run, JobTable &jobs, Monitors &monitors,
                QString toolFolder, QObject *parent = nullptr);
    ~AddSoundRun() override;

    // Sets the conversion run's sound call point to this run.
    void install();

    // Starts "AddSound" for the converted output; true: the run is taken over (it always is).
    bool startAddSound(const QString &convertedOutput);

    // True from the start of a pass until its result row.
    bool active() const { return m_active; }

private:
    void threadAudioAddStep();
    void soundJobDone(const JobEnd &end);
    // Probes the temporary file for its streams, then judges.
    void probeTemp();
    // Runs the probe tool on path and hands the lines that name its streams to done.
    void probeStreams(const QString &path, std::function<void(const QStringList &)> done);
    void judge();
    void finish(const addsound::SoundVerdict &verdict, const QString &replaceError = {});

    ConversionWindow &m_window;
    ConversionRun &m_run;
    JobTable &m_jobs;
    Monitors &m_monitors;
    QString m_toolFolder;

    bool m_active = false;
    bool m_done = true; // the add-sound done flag: down while "AddSound" runs
    QString m_tempPath;
    addsound::SoundEnd m_end;
    QPointer<ChildLauncher> m_probe;
};

} // namespace qm
