#pragma once
// The converter window as the command line stands in for it: the run classes read their inputs
// from plain records the front end fills per file, and what they write into rows becomes progress
// lines or JSON events. Messages are kept for the front end to say (a refusal's reason); the log is
// kept for failure reasons only. Nothing here writes the windows' settings.
//
// Main thread only, every member.

#include "cli/cliprogress.h"
#include "core/joinplan.h"
#include "operations/audiohost.h"
#include "operations/conversionhost.h"
#include "operations/splitjoinhost.h"
#include "operations/imagevideorun.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <functional>

namespace qm::cli
{

class ConverterHost : public ConversionWindow, public SplitWindow, public JoinWindow, public AudioWindow
{
public:
    explicit ConverterHost(ProgressPrinter &printer);

    // What the run reads.
    conv::ConversionInputs in;
    ConversionBuilderState state;
    int parts = 2;
    join::JoinInputs joinIn;
    AudioInputs audioIn;
    // The run counter the join shares (the conversion run's).
    std::function<int()> runCounter;
    std::function<void()> raiseRunCounter;
    // The media seconds of a row's job, for its speed; 0 when unknown.
    std::function<qint64(int runId)> jobSeconds;
    // The input a row works on, shown until its output is known.
    QString currentInput;
    // A line for standard error ("quillmoor: ..." is added).
    std::function<void(const QString &)> sayLine;

    // ConversionWindow
    conv::ConversionInputs inputs() const override { return in; }
    ConversionBuilderState &builderState() override { return state; }
    void addRow(const QString &caption, int runId, bool noBar) override;
    void updateRow(const RowUpdate &update) override;
    void setRowInfo(int runId, const QString &text) override;
    void logInfo(const QString &line) override;
    void clearLog() override { m_log.clear(); }
    void setStatus(int, const QString &) override {}
    void setConvertString(const QString &) override {}
    void busyOn() override { m_busy = true; }
    void busyOff() override { m_busy = false; }
    void showMessage(const QString &text) override;
    // A render host event: one line on standard error and a JSON event.
    void renderHostEvent(const hosts::HostEvent &event) override;

    // SplitWindow
    int partCount() const override { return parts; }
    void clearRows() override { m_rows.clear(); }
    QString runTimeMessage() const override { return QStringLiteral("Run time message"); }

    // JoinWindow
    join::JoinInputs joinInputs() const override { return joinIn; }
    int runId() const override { return runCounter ? runCounter() : 0; }
    void raiseRunId() override
    {
        if (raiseRunCounter)
            raiseRunCounter();
    }
    void untickJoinList() override {}

    // AudioWindow
    AudioInputs audioInputs() const override { return audioIn; }
    QString addSoundFile() const override { return {}; }
    void setAddSoundFile(const QString &) override {}

    bool busy() const { return m_busy; }
    // The messages shown since the last call (a refusal's reason), one line.
    QString takeMessage();

    // A row as the run left it: its cells merged from every update.
    struct Row {
        QString caption, remaining, progressText, fullPath, outputInfo;
        bool finished = false;
    };
    Row row(int runId) const { return m_rows.value(runId); }
    // Judges a finished row: true for "Done" / "100%", false with the reason otherwise.
    static bool rowDone(const Row &row, QString *reason);
    // "Cut at the key frame at HH:MM:SS: why" of a row's Output Info., or nothing.
    static QString keyFrameNoteOf(const QString &outputInfo);
    // Reports a row's end as the job's done or failed event (reason: why it failed); output: the
    // file to name when the row names none.
    bool reportRow(int runId, const QString &output, QString *reason, const QStringList &notes = {});
    // The last failure line of the log (the reason a run gave there).
    QString lastFailureLog() const;

private:
    int jobOf(int runId);

    ProgressPrinter &m_printer;
    QHash<int, Row> m_rows;
    QHash<int, QDateTime> m_started;
    QStringList m_log;
    QString m_message;
    bool m_busy = false;
};

// The slideshow window as the command line stands in for it.
class SlideshowHost : public ImageVideoWindow
{
public:
    explicit SlideshowHost(ProgressPrinter &printer);

    ImageVideoInputs in;
    int job = 0;
    std::function<QString()> output; // the run's output once named

    ImageVideoInputs inputs() const override { return in; }
    void setOutputLine(const QString &) override {}
    void setStartEnabled(bool) override {}
    void showMessage(const QString &text) override;
    void addLog(const QString &line) override;
    QString takeMessage();

private:
    ProgressPrinter &m_printer;
    QDateTime m_started;
    QString m_message;
};

} // namespace qm::cli
