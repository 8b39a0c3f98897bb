#pragma once
// The conversion run inside the converter window: ConvertFormHost reads TConvertForm's controls into
// the run's plain record and writes through its progress list, log, status bar and busy flag;
// ConvertFormConversion owns the host and the run, completes the window's Cancel with what the run
// knows (segment files, the join-pending flag), and shows a tray notification when a run ends
// while the window is hidden or minimised.
//
//   m_conversion = std::make_unique<qm::ConvertFormConversion>(*this);   // after the job parts
//   m_conversion->run().btnStartClick();
//
// With several clips picked, Start goes to the batch (windowbatch.h), whose clip stands in for the
// window's picked clip while it is planned or run.
//
// Main thread only.

#include "operations/conversionhost.h"
#include "operations/conversionrun.h"

#include <QObject>
#include <QPointer>

class QSystemTrayIcon;

#include <memory>

namespace qm {

class TConvertForm;
class WindowBatch;

class ConvertFormHost : public ConversionWindow {
public:
    explicit ConvertFormHost(TConvertForm &form) : m_form(form) {}

    // The clip of a batch while it is planned or run, else the window as its widgets show it.
    conv::ConversionInputs inputs() const override;
    conv::ConversionInputs windowInputs() const;
    ConversionBuilderState &builderState() override;
    void addRow(const QString &caption, int runId, bool noBar) override;
    void updateRow(const RowUpdate &update) override;
    void setRowInfo(int runId, const QString &text) override;
    void logInfo(const QString &line) override;
    void clearLog() override;
    void setStatus(int panel, const QString &text) override;
    void setConvertString(const QString &text) override;
    void busyOn() override;
    void busyOff() override;
    void showMessage(const QString &text) override;
    void hideStartupPicture() override;
    void focusSourceList() override;
    void testEcho(const QString &text) override;

private:
    TConvertForm &m_form;
};

class ConvertFormConversion : public QObject {
    Q_OBJECT
public:
    explicit ConvertFormConversion(TConvertForm &form);
    ~ConvertFormConversion() override;

    ConversionRun &run() { return *m_run; }
    // Start and the pending-row step, keeping the window's plan-only flag in step.
    void btnStartClick();
    void pendingRowStep();
    // Several picked clips converted one after another (windowbatch.h).
    WindowBatch &batch() { return *m_batch; }

    // A run ended: a desktop notification when it was long and the window is hidden or minimised.
    // A batch gives one for all its clips, when its last one ended.
    void notify(const QString &result, const QString &outputName);

private:

    TConvertForm &m_form;
    ConvertFormHost m_host;
    std::unique_ptr<ConversionRun> m_run;
    std::unique_ptr<WindowBatch> m_batch; // after the run, which it uses
    QPointer<QSystemTrayIcon> m_clickTray;  // the tray whose notification click is connected
};

}  // namespace qm
