#pragma once
// What the installed ffmpeg can encode, and whether this machine has a VA-API device that encodes.
//
// Both run ffmpeg through the runner's launcher (an argument vector, never a shell) and wait for
// it: call them off the main thread, or once at start-up where a short wait is fine.

#include <QString>
#include <QStringList>

namespace qm
{

// The encoders of "ffmpeg -encoders" (ffmpeg found on PATH); empty when ffmpeg cannot run. The
// answer is kept for the rest of the program's run.
QStringList installedEncoders();

// The folder of the render nodes: QUILLMOOR_DRI_FOLDER when set (tests), else /dev/dri.
QString renderNodeFolder();

// The render nodes (renderD*) of folder in name order, as full paths whose characters are all plain
// (they go into the conversion options, which are split on blanks). No ffmpeg is run.
QStringList renderNodes(const QString &folder = renderNodeFolder());

struct VaapiDevice {
    QString path;         // "/dev/dri/renderD128"; empty when none opened
    QStringList encoders; // "hevc_vaapi", "h264_vaapi": those that encoded a picture on it
    QString problem;      // why there is none, for a note ("no render node in /dev/dri")
};

// The first render node (renderD*) of folder that ffmpeg opens with -init_hw_device vaapi, and the
// hardware encoders that encode a test picture on it. A machine without one gets an empty path and
// no encoders, without ffmpeg being run.
VaapiDevice findVaapiDevice(const QString &folder = renderNodeFolder());

} // namespace qm
