#pragma once
// The slideshow window, "Create Video from Image files": pick a folder of pictures, their type, the
// pace and quality, the output container, optionally music and a fixed frame size, and press
// "Create Video ". The run itself (renumbering, script, job, result) is ImageVideoRun's; this window
// holds the controls, the folders and the settings.
//
// Files: imgvideoform.cpp (creation, destruction, closing, the run's window side),
// imgvideoformui.cpp (controls and layout), imgvideoform_lists.cpp (folders, recent list, the
// picture list and the preview), imgvideoform_options.cpp (bars, music, custom frame, settings),
// imgvideoform_run.cpp (Start, Cancel, Play Output Clip, the test-mode buttons).
//
// Main thread only, every member.

#include "platform/folderlister.h"
#include "operations/imagevideorun.h"
#include "slideshow/imgvideoformui.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QThread;
class QTreeWidgetItem;

namespace qm
{

class JobTable;
class RunEndNotifier;

class TImgVideoForm : public QWidget, public ImageVideoWindow
{
    Q_OBJECT
public:
    // The recent image folders, one per line, in the extra tool folder.
    static inline const QString kRecentFile = QStringLiteral("imageviddirs.log");

    explicit TImgVideoForm(QWidget *parent = nullptr);
    ~TImgVideoForm() override; // saves the settings

    const ImgVideoFormUi &ui() const { return m_ui; }
    // The desktop notification of a long run that ends while the window is hidden.
    RunEndNotifier &runNotifier() const { return *m_runNotifier; }
    ImageVideoRun &run() const { return *m_run; }
    JobTable &jobs() const { return *m_jobs; }
    bool testMode() const { return m_testMode; }

    const QString &imageFolder() const { return m_imageFolder; }
    const QString &saveFolder() const { return m_saveFolder; }
    const QString &musicFile() const { return m_musicFile; }
    const QString &frameRateText() const { return m_frameRateText; }
    const QString &qualityText() const { return m_qualityText; }
    const QString &scaleText() const { return m_scaleText; }
    const QString &customFrameSize() const { return m_customFrameSize; }
    int pictureCount() const { return m_pictureCount; }
    // The watermark's files: the subtitle beside the program and a DejaVu Sans font.
    QString subtitleFile() const;
    QString fontFile() const;

    // Choosing folders and the music file, as the dialogs and boxes feed them.
    void chooseImageFolder(const QString &folder);
    void chooseSaveFolder(const QString &folder);
    void chooseMusicFile(const QString &path);
    // Lists the image folder again (off the main thread; imageListReady() when done).
    void startImageList();

    // Handlers, by the names of their controls and events.
    void btnInputFolderClick();
    void btnOutputFolderClick();
    void ComboImageFolderSelect();
    void ComboSaveImageVideoFolderSelect();
    void comboImgAviTypeSelect();
    void LvImageClick();
    void chkboxImageFrameClick();
    void TrackBarImgFpsChange();
    void TrackBarImgAviQualityChange();
    void btnAddMusicToVideoClick();
    void btnStartClick();
    void btnCancelClick();
    void btnPlayOutputClipClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();

    // ImageVideoWindow: what the run reads and writes.
    ImageVideoInputs inputs() const override;
    void setOutputLine(const QString &text) override;
    void setTimeLeft(const QString &text) override;
    void setStartEnabled(bool on) override;
    void showMessage(const QString &text) override;
    void addLog(const QString &line) override;

    // Message boxes, questions and dialogs; tests set sinks instead.
    bool confirm(const QString &question);
    void setMessageSink(std::function<void(const QString &)> sink) { m_messageSink = std::move(sink); }
    void setConfirmSink(std::function<bool(const QString &)> sink) { m_confirmSink = std::move(sink); }
    // The folder dialog: the chosen folder, or empty for a cancelled dialog.
    void setBrowseSink(std::function<QString(const QString &start)> sink) { m_browseSink = std::move(sink); }
    // The open-file dialog of the music file.
    void setOpenFileSink(std::function<QString(const QString &start)> sink)
    {
        m_openFileSink = std::move(sink);
    }

signals:
    // The picture list was filled (or left as it was for a missing folder).
    void imageListReady(int count);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // imgvideoform.cpp
    void FormCreate();
    void FormDestroy();
    void connectHandlers();
    void applyTestMode();

    // imgvideoform_lists.cpp
    void loadRecentList();
    void addToRecent(const QString &folder);
    QString browseFolder(const QString &start);
    void listImagesDone(quint64 generation, const std::optional<QList<FolderRow>> &rows, qint64 folderBytes);
    void showPreview(const QString &path);

    // imgvideoform_options.cpp
    void LoadSettings();
    void SaveSettings();
    void showMusicName();

    // imgvideoform_run.cpp
    void MoveToImageAviFolder();

    ImgVideoFormUi m_ui;
    std::unique_ptr<JobTable> m_jobs;
    std::unique_ptr<ImageVideoRun> m_run;
    RunEndNotifier *m_runNotifier = nullptr;
    std::function<void(const QString &)> m_messageSink;
    std::function<bool(const QString &)> m_confirmSink;
    std::function<QString(const QString &)> m_browseSink;
    std::function<QString(const QString &)> m_openFileSink;

    bool m_testMode = false;
    bool m_destroyed = false;
    QString m_imageFolder;
    QString m_saveFolder;
    QString m_defaultSaveFolder;
    QString m_musicFile;
    QString m_frameRateText;
    QString m_qualityText;
    QString m_scaleText;
    QString m_customFrameSize;
    int m_pictureCount = 0;
    quint64 m_listGeneration = 0;
    QList<QThread *> m_listers;
};

} // namespace qm
