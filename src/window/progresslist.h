#pragma once
// The progress list (lvProgress) of the converter window: one row per output, keyed by the run ID
// in its "ID" column. addRow and updateRow are the only way operations write rows; neither does
// anything before the window raised its start-up done flag. Running rows carry a bar painted over
// their "Progress" cell. The pop-up menu offers "Delete this file" and "Clear this list"; a double
// click opens the row's file.
//
//   auto *list = new qm::ProgressList(parent);
//   list->setStartupDone(true);
//   list->addRow("clip-Convert.mp4", 7, 0, false);
//   list->updateRow(rowUpdate);   // qm::RowUpdate from core/progress.h
//
// Main thread only.

#include "core/progress.h"
#include "core/timeleft.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QTreeView>
#include <QVector>

#include <functional>
#include <map>

namespace qm
{

class ProgressModel;

class ProgressList : public QTreeView
{
    Q_OBJECT
public:
    static constexpr int kMessageRowId = 101;

    explicit ProgressList(QWidget *parent = nullptr);

    // What add row reads from the converter: the operation (0 CONVERT, 1 SPLIT, 2 JOIN,
    // 3 AUDIO (EXTRACT), 4 AUDIO (CONVERT)), the output extension and the source clip's extension.
    struct AddRowContext {
        int operation = 0;
        QString outputExtension;
        QString sourceExtension;
    };
    void setAddRowContext(std::function<AddRowContext()> context) { m_context = std::move(context); }
    // The caption "Clear this list" gives the message row after "Run time message".
    void setRunTimeMessage(std::function<QString()> message) { m_runTimeMessage = std::move(message); }

    void setStartupDone(bool done) { m_startupDone = done; }
    bool startupDone() const { return m_startupDone; }
    // The "ID" column is shown only in test mode (width 0 otherwise; it stays the row key).
    void setTestMode(bool on);
    // The row pictures from a folder (default: icons/progress/ in the program folder).
    void loadIcons(const QString &folder);
    // The nine list pictures by index (0 Windows media, 1 MP4/MOV, 2 FLV, 3 MKV, 4 RealMedia,
    // 5 MPEG, 6 AVI, 7 audio, 8 the message row), read from a folder; the source lists use them too.
    static QVector<QIcon> listIcons(const QString &folder);
    // Column colours when "imhome.txt" exists in the system root; system colours otherwise.
    void refreshColours();

    // add row: see the class comment. reuseFlag is 0 at every call site of the converter.
    void addRow(const QString &caption, int runId, int reuseFlag, bool noBar);
    // update row: the row whose ID cell is runId gets every cell of the update; nothing happens
    // when there is no such row, the list is empty or start-up is not done.
    void updateRow(const RowUpdate &update);
    void updateRow(const QString &remaining, const QString &progressText, bool keepBar,
                   const QString &fullPath, bool moveBar, qint64 percent, qint64 size, int runId,
                   const QString &outputInfo, const QString &elapsed);
    // Sets only the "Output Info." cell of that row (e.g. "Idle" on the message row).
    void setOutputInfo(int runId, const QString &text);
    // Empties the list (no confirmation).
    void clearRows();

    // The menu's actions. "Clear this list" asks first; "Delete this file" acts on the selected
    // row; a double click on a row opens its file.
    void clearThisList();
    void deleteThisFile();
    void openRowFile(int row);

    // How the list asks and tells; QMessageBox by default (tests replace them).
    std::function<bool(const QString &question)> confirm;
    std::function<void(const QString &message)> inform;
    // How a file is opened; QDesktopServices by default.
    std::function<bool(const QString &path)> openFile;
    // The status bar, told when no program could open a row's file.
    std::function<void(const QString &message)> status;

    // The wall-clock time left of the running rows ("about 0:28 left"), from the speed their
    // percent moves at; the longest of them when several run at once. Empty until enough is
    // measured and when nothing runs. The "Remaining" cells keep the clip time.
    QString timeLeft() const { return m_timeLeftText; }
    // Forgets the measured speeds (the work ended, whatever its rows say).
    void stopTimeLeft();
    // The clock the speed is measured on, in milliseconds (a steady clock by default; tests set one).
    std::function<qint64()> clock;

    ProgressModel *progressModel() const { return m_model; }
    int rowCount() const;
    int rowOfId(int runId) const;
    QString cellText(int row, int column) const;
    int iconIndex(int row) const;
    bool barVisible(int row) const;
    int barPosition(int row) const;

signals:
    void timeLeftChanged(const QString &text);

protected:
    // Enter on a row opens its file, as a double click does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showMenu(const QPoint &pos);
    QString outputExtension() const;
    void measureTimeLeft(const RowUpdate &update);
    void refreshTimeLeft();

    ProgressModel *m_model;
    bool m_startupDone = false;
    std::function<AddRowContext()> m_context;
    std::function<QString()> m_runTimeMessage;
    std::map<int, TimeLeft> m_timeLeft; // by run ID, while the row's bar moves
    QString m_timeLeftText;
    QElapsedTimer m_steadyClock;
};

} // namespace qm
