#pragma once
// One converter for the run tests: the window, job table, monitors, the run and Cancel, with the
// clip picked as the window picks it.

#include "core/pathrules.h"
#include "core/probereport.h"
#include "core/timerules.h"
#include "listwindow.h"
#include "operations/conversionhost.h"
#include "operations/conversionrun.h"
#include "runner/cancel.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "testenv.h"
#include "window/progressmodel.h"

#include <QFileInfo>

#include <chrono>

namespace convtest
{

using namespace qm;
using namespace std::chrono_literals;

struct Rig {
    ListWindow w;
    JobTable jobs;
    Monitors monitors;
    ConversionRun run;
    ConverterCancel cancel;
    QString lastResult, lastName;
    int finished = 0;

    explicit Rig(const QString &extra)
        : run(w, jobs, monitors, {qmtest::binDir() + QStringLiteral("tools/"), extra}), cancel(jobs, monitors)
    {
        JobSinks sinks;
        sinks.memoInfo = [this](const QString &l) { w.log << l; };
        sinks.updateRow = [this](const RowUpdate &u) { w.list.updateRow(u); };
        sinks.setRowInfo = [this](int id, const QString &t) { w.list.setOutputInfo(id, t); };
        sinks.statusBar = [this](int p, const QString &t) { w.setStatus(p, t); };
        jobs.setSinks(sinks);
        jobs.setMonitors(&monitors);
        cancel.setHooks(run.cancelHooks());
        cancel.setKillGraceMs(1000);
        QObject::connect(&run, &ConversionRun::runFinished, [this](const QString &r, const QString &n) {
            lastResult = r;
            lastName = n;
            ++finished;
        });
    }

    // Picks a clip as the window does: its facts from ffprobe, the options at their defaults.
    void pick(const QString &clip, const QString &type, int cores = 1)
    {
        const qmtest::Probe p = qmtest::probe(clip);
        conv::ConversionInputs &in = w.in;
        in.startupDone = true;
        in.hasSelectedClip = true;
        in.clipPath = clip;
        in.clipFileName = namePart(clip);
        in.clipSize = QFileInfo(clip).size();
        in.controls.startupDone = true;
        in.controls.selectedClip = in.clipFileName;
        in.controls.convertType = type;
        in.clip.durationSeconds = qint64(p.duration);
        in.clip.durationText = timeText(qint64(p.duration));
        in.clip.frameSize = QStringLiteral("%1x%2").arg(p.width).arg(p.height);
        in.clip.noAudio = p.audioCodec.isEmpty();
        in.volumeText = QStringLiteral("1 (No gain)");
        in.sharpnessText = QStringLiteral("N/A");
        in.soundText = QStringLiteral("Included");
        in.chosenCoreCount = cores;
        in.coreCount = 2;
        // Eight cores may be used, so the chosen segments run whatever the encoder (the runs here
        // are about the segments, not about whether they pay).
        in.usableCores = 8;
        in.testMode = true;
    }
    // Picks a clip with its facts read as the window's clip probe reads them: the probe tool's
    // report through the clip-facts parse (displayed size, rotation, sound tracks).
    void pickAsWindow(const QString &clip, const QString &type, int cores = 1)
    {
        pick(clip, type, cores);
        const QString report = qmtest::runTool(qmtest::binDir() + QStringLiteral("tools/ffmpeg24503"),
                                               {QStringLiteral("-cb"), QStringLiteral("-i"), clip});
        w.in.clip = parseClipFacts(selectProbeLines(splitReportLines(report)), ClipFacts());
    }
    void partial(const QString &start, const QString &end, qint64 seconds)
    {
        w.in.partial = true;
        w.in.startText = start;
        w.in.endText = end;
        w.in.partialValues.partialSeconds = seconds;
        w.in.partialValues.clipRuntimeText = timeText(seconds);
        w.in.partialValues.partialClipOption = QStringLiteral(" -ss ") + start + QStringLiteral(" -t ") +
                                               QString::number(seconds) + QLatin1Char(' ');
    }
    // Start, then wait for the result row.
    bool startAndWait(std::chrono::milliseconds timeout = 60s)
    {
        const int before = finished;
        run.pendingRowStep();
        run.btnStartClick();
        return qmtest::waitFor([&] { return finished > before; }, timeout);
    }
    QString remaining() const { return w.cell(run.runId(), ProgressModel::Remaining); }
    QString info() const { return w.cell(run.runId(), ProgressModel::OutputInfo); }
};

} // namespace convtest
