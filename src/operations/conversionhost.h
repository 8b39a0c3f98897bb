#pragma once
// What a conversion run needs of the converter window: its state, taken as one plain record, and
// the sinks it writes through (rows of the progress list, the log, the status bar, busy on/off and
// messages). TConvertForm provides it through ConvertFormHost; tests provide their own.
//
// Main thread only, every function.

#include "core/conversionrules.h"
#include "core/convertoptions.h"
#include "core/progress.h"
#include "core/renderhosts.h"

#include <QString>

namespace qm {

class ConversionWindow {
public:
    virtual ~ConversionWindow() = default;

    // The window's state now.
    virtual conv::ConversionInputs inputs() const = 0;
    // The option builders' state the window keeps for its whole life.
    virtual ConversionBuilderState &builderState() = 0;

    // The progress list: add row (no bar for the message and pending rows), update row, and the
    // "Output Info." cell of one row.
    virtual void addRow(const QString &caption, int runId, bool noBar) = 0;
    virtual void updateRow(const RowUpdate &update) = 0;
    virtual void setRowInfo(int runId, const QString &text) = 0;

    // MemoInfo, the status bar and the message label.
    virtual void logInfo(const QString &line) = 0;
    virtual void clearLog() = 0;
    virtual void setStatus(int panel, const QString &text) = 0;
    virtual void setConvertString(const QString &text) = 0;

    virtual void busyOn() = 0;
    virtual void busyOff() = 0;
    // A message box (tests collect them instead).
    virtual void showMessage(const QString &text) = 0;
    // Start hides the start-up picture and gives the source list the focus.
    virtual void hideStartupPicture() {}
    virtual void focusSourceList() {}
    // Test mode: the index job's output in the test panel.
    virtual void testEcho(const QString &) {}
    // A render host that did not take (all) its segments (its line is in the log already).
    virtual void renderHostEvent(const hosts::HostEvent &) {}
};

}  // namespace qm
