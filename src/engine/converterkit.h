#pragma once
// The converter's run classes as one operation owns them: its own job table and monitors, the
// host that stands in for the window, the conversion run (whose run counter and call points the
// split, join and audio runs share), the sound replacement and Cancel. Two kits never share a job
// slot, so two operations run side by side.
//
// Main thread only.

#include "engine/enginehost.h"
#include "engine/engineoperations.h"

#include <QTemporaryDir>

#include <memory>

namespace qm
{

class AddSoundRun;
class ConversionRun;
class ConverterCancel;
class JobTable;
class Monitors;

class ConverterKit
{
public:
    explicit ConverterKit(const EngineSetup &setup);
    ~ConverterKit();

    EngineHost host;
    JobTable &jobs() { return *m_jobs; }
    Monitors &monitors() { return *m_monitors; }
    ConversionRun &run() { return *m_run; }
    // The converter's Cancel: the kit's own jobs end, its monitors stop.
    void cancel();
    // True while a job of the kit's table runs.
    bool jobsRunning() const;

    // The kit's own work folder (segments, the sound replacement's file), ends with '/'; removed
    // with the kit.
    QString workFolder() const { return m_workFolder; }

private:
    QTemporaryDir m_work;
    QString m_workFolder;
    std::unique_ptr<JobTable> m_jobs;
    std::unique_ptr<Monitors> m_monitors;
    std::unique_ptr<ConversionRun> m_run;
    std::unique_ptr<AddSoundRun> m_addSound;
    std::unique_ptr<ConverterCancel> m_cancel;
};

} // namespace qm
