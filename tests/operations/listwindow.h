#pragma once
// A converter window for the run tests: the run's inputs as a plain record, the rows in a real
// progress list, and the log, status panels, busy flag and messages collected.

#include "operations/conversionhost.h"
#include "window/progresslist.h"

#include <QStringList>

class ListWindow : public qm::ConversionWindow
{
public:
    ListWindow()
    {
        list.setStartupDone(true);
        list.setTestMode(true);
    }
    qm::conv::ConversionInputs in;
    qm::ConversionBuilderState state;
    qm::ProgressList list;
    QStringList log, messages;
    QString status[3];
    bool busy = false;
    int focused = 0;

    qm::conv::ConversionInputs inputs() const override { return in; }
    qm::ConversionBuilderState &builderState() override { return state; }
    void addRow(const QString &caption, int runId, bool noBar) override { list.addRow(caption, runId, 0, noBar); }
    void updateRow(const qm::RowUpdate &u) override { list.updateRow(u); }
    void setRowInfo(int runId, const QString &text) override { list.setOutputInfo(runId, text); }
    void logInfo(const QString &line) override { log << line; }
    void clearLog() override { log.clear(); }
    void setStatus(int panel, const QString &text) override { status[qBound(0, panel, 2)] = text; }
    void setConvertString(const QString &) override {}
    void busyOn() override { busy = true; }
    void busyOff() override { busy = false; }
    void showMessage(const QString &text) override { messages << text; }
    void focusSourceList() override { ++focused; }

    QString cell(int runId, int column) const
    {
        const int row = list.rowOfId(runId);
        return row < 0 ? QString() : list.cellText(row, column);
    }
};
