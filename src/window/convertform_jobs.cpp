// The converter's jobs: the job table and its monitors, the probes and list builders, Cancel.
#include "window/convertform.h"

#include "core/toolcommands.h"
#include "platform/eventwait.h"
#include "platform/probecachefile.h"
#include "platform/startupstate.h"
#include "runner/cancel.h"
#include "runner/jobtable.h"
#include "runner/probehelper.h"
#include "runner/monitors.h"
#include "window/clipprobe.h"
#include "window/conversionformhost.h"
#include "window/convertformaudio.h"
#include "window/listbuilder.h"
#include "window/progresslist.h"
#include "window/sourcelistview.h"
#include "window/splitjoinformhost.h"
#include "window/windowbatch.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace qm
{

// Builds the objects that run the converter's jobs and joins them to the window by callbacks.
// createJobParts makes them in order of need: job table and monitors, the probes that use both,
// the two list builders on top of the probes, then Cancel and the conversion, split/join and audio
// parts. The start, request and Cancel methods mostly forward to these objects, so createJobParts
// must have run first. The window and the probes share state such as m_listStop and m_clipFacts
// through hooks and pointers, and workRunning gathers the busy state that stopWorkForExit waits
// on.
QTreeWidget *TConvertForm::listOfTab(const QString &tab) const
{
    if (tab == QLatin1String("Video Source"))
        return m_ui.LvInput;
    if (tab == QLatin1String("Join"))
        return m_ui.LvInputJoin;
    if (tab == QLatin1String("Audio"))
        return m_ui.LvAudioIn;
    if (tab == QLatin1String("Add Audio/Join MP3"))
        return m_ui.LvAddAudio;
    return nullptr;
}

// Tests the same four captions as listOfTab, so a renamed or added tab needs its branch in both.
// An unknown caption gives an empty string here and a null list there.
QString TConvertForm::folderOfTab(const QString &tab) const
{
    if (tab == QLatin1String("Video Source"))
        return m_folders.convert;
    if (tab == QLatin1String("Join"))
        return m_folders.join;
    if (tab == QLatin1String("Audio"))
        return m_folders.audio;
    if (tab == QLatin1String("Add Audio/Join MP3"))
        return m_folders.addAudio;
    return {};
}

// The callbacks capture this and read the window's fields when they are called, so a later change
// of tab, folder or selection is seen without wiring anything again.
void TConvertForm::createJobParts()
{
    m_jobs = std::make_unique<JobTable>();
    m_monitors = std::make_unique<Monitors>();
    m_jobs->setMonitors(m_monitors.get());
    m_jobs->setTestMode(m_testMode);
    JobSinks sinks;
    sinks.memoInfo = [this](const QString &line) { logInfo(line); };
    sinks.memoClipInfo = [this](const QString &line) { logClipInfo(line); };
    sinks.statusBar = [this](int panel, const QString &text) { setStatus(panel, text); };
    sinks.updateRow = [this](const RowUpdate &update) { m_ui.lvProgress->updateRow(update); };
    m_jobs->setSinks(sinks);

    // The progress list: its icons follow the operation and the output and source extensions.
    m_ui.lvProgress->setAddRowContext([this] {
        // A batch's clip, with the operation chosen at its Start.
        const WindowBatch *b = batch();
        // batch() is null until m_conversion is made at the end of this method, so the fallback to
        // the window's own selection also covers the time before that. inputsNow() is read only
        // when a current clip was found.
        const SelectedClip *clip = b ? b->clipNow() : nullptr;
        const int op = clip ? b->inputsNow()->operation : int(operation());
        return ProgressList::AddRowContext{op, m_builderState.outputExtension,
                                           (clip ? *clip : m_selectedClip).extension};
    });
    m_ui.lvProgress->setTestMode(m_testMode);
    m_ui.lvProgress->confirm = [this](const QString &question) { return confirm(question); };
    m_ui.lvProgress->inform = [this](const QString &text) { showMessage(text); };
    m_ui.lvProgress->status = [this](const QString &text) { showNote(text); };

    ProbeHooks h;
    h.jobs = m_jobs.get();
    h.monitors = m_monitors.get();
    h.ffmpegHead = ToolPaths{startupState().systemFolder}.ffmpeg24503Head();
    h.probeHelper = ProbeHelper::installedProgram();
    h.showingTab = [this] { return showingTab(); };
    h.listOf = [this](const QString &tab) { return listOfTab(tab); };
    h.folderOf = [this](const QString &tab) { return folderOfTab(tab); };
    h.selectedClipExtension = [this] { return m_selectedClip.extension; };
    // Read anew at each call, so a stop raised in the middle of a build is visible the next time
    // the hook is asked.
    h.listStop = [this] { return m_listStop; };
    h.videoListCount = [this] { return m_videoListCount; };
    h.audioListCount = [this] { return m_audioListCount; };
    h.setAudioBuild = [this](bool on) { m_audioBuild = on; };
    h.testMode = [this] { return m_testMode; };
    // These three are pointers to the window's own members, not copies: an aspect written by
    // ComboBoxFramePresetSelect lands in the same object the probes work with.
    h.clipFacts = &m_clipFacts;
    h.audioFacts = &m_audioFacts;
    h.partialClip = &m_partial;
    h.partialTexts = [this] {
        return QStringList{m_ui.EditStartTime->text(), m_ui.EditEncodeTime->text(),
                           m_ui.EditClipRuntime->text()};
    };
    h.clearMemoInfo = [this] { clearLog(); };
    h.memoInfo = [this](const QString &line) { logInfo(line); };
    h.clearMemoClipInfo = [this] { m_ui.MemoClipInfo->clear(); };
    h.memoClipInfo = [this](const QString &line) { logClipInfo(line); };
    h.status = [this](int panel, const QString &text) { setStatus(panel, text); };
    h.message = [this](const QString &text) { showMessage(text); };
    h.pendingRowStep = [this] { pendingRowStep(); };
    h.joinPendingRowStep = [this] { joinPendingRowStep(); };
    h.audioPendingRowStep = [this] { audioPendingRowStep(); };
    // The two parts are joined without a separator, so extraToolFolder has to end in one for the
    // cache to lie inside that folder. The window owns the cache object and the hook gets a plain
    // pointer.
    m_probeCache = std::make_unique<ProbeCacheFile>(startupState().extraToolFolder + QStringLiteral("listinfo.cache"));
    h.cache = m_probeCache.get();
    m_probes = std::make_unique<ClipProbes>(h);
    // Both builders are given the same ClipProbes object, and with it the same hooks and cache.
    m_videoBuilder = std::make_unique<ListBuilder>(ListBuilder::Kind::Video, *m_probes);
    m_audioBuilder = std::make_unique<ListBuilder>(ListBuilder::Kind::Audio, *m_probes);

    // Has to exist before the conversion part is made below, because that part adds to its hooks.
    m_cancel = std::make_unique<ConverterCancel>(*m_jobs, *m_monitors);
    CancelHooks c;
    c.deleteTempFiles = [this] { return m_ui.chkboxDelTempFile->isChecked(); };
    c.busyOff = [this] { busyOff(); };
    m_cancel->setHooks(c);
    // The conversion run completes Cancel's hooks with its segment files and join-pending flag.
    m_conversion = std::make_unique<ConvertFormConversion>(*this);
    m_splitJoin = std::make_unique<ConvertFormSplitJoin>(*this);
    m_audioOps = std::make_unique<ConvertFormAudio>(*this);
}

// Lowers the stop flag before the start, so that a stop meant for an earlier build is not taken
// for this one.
void TConvertForm::startVideoListBuild()
{
    m_listStop = false;
    m_videoBuilder->start();
}

// Both flags are set before the builder starts because the probes' hooks reach them. Some callers
// have set them already; setting them twice changes nothing.
void TConvertForm::startAudioListBuild()
{
    m_listStop = false;
    m_audioBuild = true;
    m_audioBuilder->start();
}

void TConvertForm::requestClipInformation()
{
    m_probes->requestClipInformation();
}

void TConvertForm::requestAudioInformation()
{
    m_probes->requestAudioInformation();
}

// Gives a pointer into m_conversion, which keeps ownership, or null before createJobParts has made
// it. Callers have to test for null.
WindowBatch *TConvertForm::batch() const
{
    return m_conversion ? &m_conversion->batch() : nullptr;
}

void TConvertForm::btnCancelClick()
{
    // The clips of a batch still waiting are cleared first, so none starts when the running one ends.
    if (WindowBatch *b = batch())
        b->cancelWaiting();
    m_cancel->btnCancelClick();
}

// One source of work is enough for true. The conversion and its batch are tested for null first,
// but m_jobs is not, so the job table must exist by the time of the call.
bool TConvertForm::workRunning() const
{
    const WindowBatch *b = batch();
    return m_busy || m_jobs->anyRunning() || (m_conversion && m_conversion->run().running()) || (b && b->active());
}

// Returns true at once when nothing runs. Otherwise it cancels and keeps handling events, with
// limitMs as the limit, and passes on the result of that wait. Blocking here instead would hold
// back the very completions it waits for.
bool TConvertForm::stopWorkForExit(int limitMs)
{
    if (!workRunning())
        return true;
    btnCancelClick();
    // The completions of the stopped jobs run on this loop: they mark the rows and delete what the
    // jobs left half-written, so nothing partial stays behind under a finished-looking name.
    return runEventsUntil([this] { return !workRunning(); }, limitMs);
}

} // namespace qm
