#pragma once
// The disc ripper window ("DVD Rip"): the optical drives and a DVD folder on the hard drive as
// sources, the save folder, the two engines with their choices, the title list, the two logs, the
// result line and the status bar. The rip itself is DvdRip's; this window gives it its state and
// shows what it reports. A device watch looks at the drives again whenever a drive, a disc or a
// mount changes.
//
// Files: dvdform.cpp (creation, drives, range boxes, titles, buttons, the DvdWindow sinks),
// dvdform_settings.cpp (settings and recent folders), dvdformui.cpp (the controls).
// Main thread only.

#include "core/discrules.h"
#include "disc/dvdformui.h"
#include "operations/dvdhost.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace qm
{

class DeviceWatch;
class DvdRip;
class JobTable;
class Monitors;
class RunEndNotifier;

class TDvdForm : public QWidget, private DvdWindow
{
    Q_OBJECT
public:
    explicit TDvdForm(QWidget *parent = nullptr);
    ~TDvdForm() override;

    const DvdFormUi &ui() const { return m_ui; }
    // The desktop notification of a long rip that ends while the window is hidden.
    RunEndNotifier &runNotifier() const { return *m_runNotifier; }
    DvdRip &rip() { return *m_rip; }
    JobTable &jobs() { return *m_jobs; }
    DeviceWatch *deviceWatch() const { return m_deviceWatch; }

    // Where messages, questions, folder dialogs and opened files go (tests collect them).
    void setMessageSink(std::function<void(const QString &)> sink) { m_messageSink = std::move(sink); }
    void setConfirmSink(std::function<bool(const QString &)> sink) { m_confirmSink = std::move(sink); }
    void setBrowseSink(std::function<QString(const QString &start)> sink) { m_browseSink = std::move(sink); }
    void setOpenSink(std::function<void(const QString &path)> sink) { m_openSink = std::move(sink); }
    // The optical drives with their labels (tests pass their own); the system's by default.
    void setDriveSource(std::function<QList<disc::DriveFacts>()> source)
    {
        m_driveSource = std::move(source);
    }

    // The handlers, by the names of the window's description.
    void RefreshDrives();
    void btnDVDdriveClick();
    void comboDvDLocalSelect(int index);
    void btnSaveDVDFolderClick();
    void ComboCpuDvDCoreSelect(int index);
    void rgroupRipTimeClick();
    void EditRipStartChange();
    void EditRipEndChange();
    void LvDVDSelect();
    void btnPlayRipClick();
    void btnDvDRefreshClick();
    void btnOpenSaveDVDClick();
    void btnOpenInputClick();

    QString discRoot() const { return m_discRoot; }
    QString discVideoFolder() const { return m_discVideoFolder; }
    QString hardDriveFolder() const { return m_hardDriveFolder; }
    QString saveFolder() const;
    QString chosenTitle() const { return m_chosenTitle; }
    int dvdCoreUse() const { return m_dvdCoreUse; }
    // The partial span of the range boxes (0 when it is not a span).
    qint64 partialRipLength() const { return m_partialLength; }

signals:
    // Exit: the launcher ends the program.
    void exitRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // DvdWindow
    DvdInputs inputs() const override;
    void titleLog(const QString &line) override;
    void clearTitleLog() override;
    void ripInfoLog(const QString &line) override;
    int ripInfoLineCount() const override;
    void clearRipInfo() override;
    void setTitleLength(qint64 seconds) override;
    void clearTitles() override;
    void addTitle(const disc::TitleRow &row) override;
    void setStatus(int panel, const QString &text) override;
    void setResult(const QString &text) override;
    bool confirm(const QString &question) override;
    void showMessage(const QString &text) override;

    void FormCreate();
    void connectControls();
    void showRangeError(QLabel *label, const QString &message);
    QString browseFolder(const QString &start);
    void openPath(const QString &path);

    // dvdform_settings.cpp
    void LoadSettings();
    void SaveSettings();
    void loadRecentLists();
    // Adds the folder to the combo box's list when the list does not hold it yet, and saves the list.
    void rememberFolder(QComboBox *combo, const QString &folder, const QString &fileName);
    void setHardDriveFolder(const QString &folder);

    DvdFormUi m_ui;
    std::unique_ptr<JobTable> m_jobs;
    std::unique_ptr<Monitors> m_monitors;
    std::unique_ptr<DvdRip> m_rip;
    RunEndNotifier *m_runNotifier = nullptr;
    DeviceWatch *m_deviceWatch = nullptr;

    QString m_discRoot;
    QString m_discVideoFolder;
    bool m_discPresent = false;
    QString m_hardDriveFolder;
    QString m_chosenTitle;
    int m_dvdCoreUse = 1;
    qint64 m_partialLength = 0;

    std::function<void(const QString &)> m_messageSink;
    std::function<bool(const QString &)> m_confirmSink;
    std::function<QString(const QString &)> m_browseSink;
    std::function<void(const QString &)> m_openSink;
    std::function<QList<disc::DriveFacts>()> m_driveSource;
};

} // namespace qm
