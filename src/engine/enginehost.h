#pragma once
// What the run classes read and write, as the engine stands in for the windows they were made
// for: their inputs are records the operation fills from its request, and what they would show
// comes back as plain events (a row's numbers for progress, messages for a refusal, render host
// events). Nothing here reads a row's text.
//
// Main thread only, every member.

#include "core/joinplan.h"
#include "operations/audiohost.h"
#include "operations/conversionhost.h"
#include "operations/splitjoinhost.h"

#include <QStringList>

#include <functional>

namespace qm
{

class EngineHost : public ConversionWindow, public SplitWindow, public JoinWindow, public AudioWindow
{
public:
    // What the runs read.
    conv::ConversionInputs in;
    ConversionBuilderState state;
    int parts = 2;
    join::JoinInputs joinIn;
    AudioInputs audioIn;
    QString addSound;
    // The conversion run's counter, which the join and the audio jobs share.
    std::function<int()> runCounter;
    std::function<void()> raiseRunCounter;

    // What the runs say.
    std::function<void(const RowUpdate &)> rowChanged;
    std::function<void()> busyLowered;
    std::function<void(const hosts::HostEvent &)> hostEvent;

    // ConversionWindow
    conv::ConversionInputs inputs() const override { return in; }
    ConversionBuilderState &builderState() override { return state; }
    void addRow(const QString &, int, bool) override {}
    void updateRow(const RowUpdate &update) override;
    void setRowInfo(int, const QString &) override {}
    void logInfo(const QString &) override {}
    void clearLog() override {}
    void setStatus(int, const QString &) override {}
    void setConvertString(const QString &) override {}
    void busyOn() override { m_busy = true; }
    void busyOff() override;
    void showMessage(const QString &text) override;
    void renderHostEvent(const hosts::HostEvent &event) override;

    // SplitWindow
    int partCount() const override { return parts; }
    void clearRows() override {}
    QString runTimeMessage() const override { return QStringLiteral("Run time message"); }

    // JoinWindow
    join::JoinInputs joinInputs() const override { return joinIn; }
    int runId() const override { return runCounter ? runCounter() : 0; }
    void raiseRunId() override;
    void untickJoinList() override {}

    // AudioWindow
    AudioInputs audioInputs() const override { return audioIn; }
    QString addSoundFile() const override { return addSound; }
    void setAddSoundFile(const QString &path) override { addSound = path; }

    bool busy() const { return m_busy; }
    // What the runs asked to show since the last call, one line (a refusal's reason).
    QString takeMessages();

private:
    QStringList m_messages;
    bool m_busy = false;
};

} // namespace qm
