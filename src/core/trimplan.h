#pragma once
// The stream-copy trim: converting a clip into the container it already has copies its streams
// (the whole clip or the partial range) instead of encoding them. An .asf or .wmv output is copied
// into a trim file first and then re-muxed by MEncoder with a rebuilt index.

#include "core/command.h"
#include "core/toolcommands.h"

#include <QString>

namespace qm {

struct TrimInput {
    QString clipPath;
    QString sourceExtension;  // ".avi": "." + the text after the clip name's last "."
    QString outputExtension;
    QString outputPath;       // the run's output path, already made free
    QString extraToolFolder;  // ends with '/'
    bool partial = false;     // CONVERT with "Partial" ticked
    QString partialClipOption;  // " -ss HH:MM:SS -t N "
    bool interleaved = false;   // the clip facts' interleaved flag
    QString audioFrequencyOption;
    QString audioBitrateOption;
    QString volumeOption;
};

struct TrimPlan {
    QString trimFile;        // extra tool folder + "trim" + output extension
    bool indexAfterTrim = false;
    QString trimTarget;      // the trim file when re-indexing follows, else the output path
    QString audioCopyOption;
    Command trimCommand;     // job "RunTrim"
    Command indexCommand;    // job "IndexTrim"; empty unless indexAfterTrim
};

// A trim happens when more than one core is chosen and the source extension equals the output
// extension, letter case included (film.AVI is converted into ".avi", not trimmed).
bool isTrim(int chosenCoreCount, const QString &sourceExtension, const QString &outputExtension);

TrimPlan planTrim(const ToolPaths &tools, const TrimInput &in);

}  // namespace qm
