#pragma once
// What a disc rip needs of the ripper window: its state, taken as one plain record, and the sinks it
// writes through (the two logs, the title list, the title length boxes, the status bar panels, the
// result line, questions and messages). TDvdForm provides it; tests provide their own.
//
// Main thread only, every function.

#include "core/discrules.h"

#include <QString>

namespace qm
{

struct DvdInputs {
    bool mencoderEngine = false; // rgroupRipEngine: makemkv (false) or mencoder
    bool ripAll = false;         // rgroupRipTime: Partial (false) or ALL
    bool fromHardDrive = false;  // "Rip From Hard Drive"
    QString hardDriveFolder;     // the trimmed comboDvDLocal text (the VIDEO_TS rule applied)
    QString discRoot;            // from the drive refresh
    QString discVideoFolder;
    bool discPresent = false;
    QString saveFolder;  // ends with '/'
    QString chosenTitle; // the ID of the picked title row, empty when none
    int coreUse = 1;     // dvd core use
    QString bitrate;     // comboBitrate
    QString startText, endText;
    bool showCmd = false; // "ShowCmd to Memo"
};

class DvdWindow
{
public:
    virtual ~DvdWindow() = default;

    virtual DvdInputs inputs() const = 0;

    // MemoDvDTitle, the right-hand log.
    virtual void titleLog(const QString &line) = 0;
    virtual void clearTitleLog() = 0;
    // MemoRipInfo, the lower log.
    virtual void ripInfoLog(const QString &line) = 0;
    virtual int ripInfoLineCount() const = 0;
    virtual void clearRipInfo() = 0;

    // EditDVDTotalSecs and EditDVDduration.
    virtual void setTitleLength(qint64 seconds) = 0;
    // The title list (LvDVD); clearing it also forgets the chosen title.
    virtual void clearTitles() = 0;
    virtual void addTitle(const disc::TitleRow &row) = 0;

    // StatusBar1, panels 1 to 6.
    virtual void setStatus(int panel, const QString &text) = 0;
    // lblDvdStatus.
    virtual void setResult(const QString &text) = 0;

    // A Yes / Cancel question; true for Yes.
    virtual bool confirm(const QString &question) = 0;
    virtual void showMessage(const QString &text) = 0;
    // A rip or Get Info started (true) or ended (false).
    virtual void busyChanged(bool) {}
};

} // namespace qm
