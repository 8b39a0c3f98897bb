/*
 * Joins real run objects to one fake window, so a test can set the window's inputs, start an
 * operation and read back the rows, log and messages. The pick and tick helpers just fill in `w`;
 * startAndWait then sets the operation, takes the pending-row step, presses Start and waits until
 * runFinished raises `finished`. The job table answers through sinks that write into the same
 * window, and the cancel object works on that same table and the same monitors. Inputs stay in `w`
 * between runs, so a second run needs to set just what differs.
 */
#pragma once
// A converter with its audio operations (extract, convert, the sound replacement and the MP3
// join) over a window that only records what it is told: the audio tests drive it as the window
// would and read the rows back.

#include "core/pathrules.h"
#include "core/timerules.h"
#include "listwindow.h"
#include "mediacheck.h"
#include "operations/addsoundrun.h"
#include "operations/audiohost.h"
#include "operations/audiorun.h"
#include "operations/conversionhost.h"
#include "operations/conversionrun.h"
#include "operations/mp3join.h"
#include "runner/cancel.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "testenv.h"

#include <QFileInfo>

#include <chrono>

namespace audiotest
{

using namespace qm;
using namespace std::chrono_literals;

// One object answers both window interfaces, which is why the rig hands `w` twice to AudioRun and
// Mp3JoinRun.
class FakeWindow : public ListWindow, public AudioWindow
{
public:
    AudioInputs audio;
    QString sound;
    int shownVideoSource = 0;

    conv::ConversionInputs inputs() const override
    {
        conv::ConversionInputs r = in;
        // A sound file of 100 bytes or less is left out of the conversion's inputs, though
        // addSoundFile() still returns its path. A 5000-byte file passes; an 80-byte one, or a
        // path without a file (size 0), does not.
        if (QFileInfo(sound).size() > 100)
            r.addSoundFile = sound;
        return r;
    }

    AudioInputs audioInputs() const override { return audio; }
    QString addSoundFile() const override { return sound; }
    void setAddSoundFile(const QString &path) override { sound = path; }
    void showVideoSource() override { ++shownVideoSource; }

};

// One converter with its audio operations.
struct AudioRig {
    // Members are built in this order, and the run objects and cancel are given the ones above
    // them, so the window, jobs and monitors have to come first.
    FakeWindow w;
    JobTable jobs;
    Monitors monitors;
    ConversionRun run;
    AudioRun audio;
    AddSoundRun sound;
    Mp3JoinRun mp3;
    ConverterCancel cancel;
    // A count and not a flag, so that one rig can wait for several runs in turn.
    int finished = 0;
    QString lastResult;

    explicit AudioRig(const QString &extra)
        : run(w, jobs, monitors, {tools(), extra}), audio(w, w, run, jobs, monitors, tools()),
          sound(w, run, jobs, monitors, tools()), mp3(w, w, run, tools()), cancel(jobs, monitors)
    {
        JobSinks sinks;
        // The sinks capture `this`, so a rig must stay where it was built and not be copied or
        // moved.
        sinks.memoInfo = [this](const QString &l) { w.log << l; };
        sinks.updateRow = [this](const RowUpdate &u) { w.list.updateRow(u); };
        sinks.setRowInfo = [this](int id, const QString &t) { w.list.setOutputInfo(id, t); };
        jobs.setSinks(sinks);
        jobs.setMonitors(&monitors);
        cancel.setHooks(run.cancelHooks());
        cancel.setKillGraceMs(1000);
        audio.install();
        sound.install();
        QObject::connect(&run, &ConversionRun::runFinished, [this](const QString &r, const QString &) {
            // The result is stored before the count goes up, so whoever waits on `finished` finds
            // it in place.
            lastResult = r;
            ++finished;
        });
        w.in.startupDone = true;
        w.in.controls.startupDone = true;
        w.in.volumeText = QStringLiteral("1 (No gain)");
        w.in.sharpnessText = QStringLiteral("N/A");
        w.in.soundText = QStringLiteral("Included");
        w.in.testMode = true;
        w.audio.controls = controls("mp3", 0, "Use Default", 4, "Use default");
    }
    static QString tools() { return qmtest::binDir() + QStringLiteral("tools/"); }
    // Index and text describe the same choice and must agree: 0 goes with "Use Default" for the
    // frequency, 4 with "Use default" for the bitrate.
    static audio::AudioControls controls(const QString &type, int freqIndex, const QString &freq,
                                         int rateIndex, const QString &rate)
    {
        audio::AudioControls c;
        c.typeText = type;
        c.frequencyIndex = freqIndex;
        c.frequencyText = freq;
        c.bitrateIndex = rateIndex;
        c.bitrateText = rate;
        return c;
    }

    // Picks a clip of the Video Source list, its facts from ffprobe.
    void pickClip(const QString &clip, const QString &saveFolder)
    {
        const qmtest::Probe p = qmtest::probe(clip);
        conv::ConversionInputs &in = w.in;
        in.hasSelectedClip = true;
        in.clipPath = clip;
        in.clipFileName = namePart(clip);
        in.clipSize = QFileInfo(clip).size();
        in.saveFolder = saveFolder;
        in.controls.selectedClip = in.clipFileName;
        // Whole seconds, cut and not rounded: 2.9 becomes 2. The track count and the carried
        // subtitles are not touched here; tests that need them set them themselves.
        in.clip.durationSeconds = qint64(p.duration);
        in.clip.durationText = timeText(qint64(p.duration));
        in.clip.frameSize = QStringLiteral("%1x%2").arg(p.width).arg(p.height);
        in.clip.noAudio = p.audioCodec.isEmpty();
        in.partial = false;
    }
    void pickAudio(const QString &file, const QString &saveFolder)
    {
        w.audio.audioFolder = folderPart(file);
        w.audio.audioSaveFolder = saveFolder;
        w.audio.hasSelectedAudio = true;
        w.audio.audioFileName = namePart(file);
        w.audio.audioFacts.audioDurationSeconds = qint64(qmtest::probe(file).duration);
        // Frequency and bitrate are fixed texts whatever the file holds; the duration alone is
        // measured.
        w.audio.audioFacts.audioFrequencyText = QStringLiteral("44100");
        w.audio.audioFacts.audioBitrateText = QStringLiteral("128k");
    }
    // The pending-row step and Start of the chosen operation, then the result.
    bool startAndWait(int op, std::chrono::milliseconds timeout = 60s)
    {
        w.in.operation = op;
        // Taken before Start, so a run that ends inside btnStartClick is still noticed. The result
        // is false on a timeout.
        const int before = finished;
        run.pendingRowStep();
        run.btnStartClick();
        return qmtest::waitFor([&] { return finished > before; }, timeout);
    }
    QString cell(int column) const { return w.cell(run.runId(), column); }
    // Converts the clip into the type with "Add Sound (Replace)", then waits for the result.
    bool convertReplacingSound(const QString &clip, const QString &saveFolder, const QString &type,
                               std::chrono::milliseconds timeout = 120s)
    {
        pickClip(clip, saveFolder);
        w.in.controls.convertType = type;
        w.in.controls.soundIndex = 1;
        w.in.soundText = QStringLiteral("Add Sound (Replace)");
        return startAndWait(conv::Convert, timeout);
    }
    // Ticks rows of the Add Audio list.
    void tickAddAudio(const QString &folder, const QStringList &names, int rows = -1)
    {
        w.audio.addAudioFolder = folder;
        w.audio.tickedAddAudio = names;
        // Without `rows` every row counts as ticked; names of three with rows 4 means one row is
        // left unticked.
        w.audio.addAudioRows = rows < 0 ? int(names.size()) : rows;
    }
};

} // namespace audiotest
