#pragma once
// Test support shared by every test program.
//
// Before any test runs, main() points QUILLMOOR_ROOT, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_RUNTIME_DIR and TMPDIR at a fresh temporary folder, so no test reads or writes the real home,
// and QUILLMOOR_SYSTEM_FOLDER at the adapters of this build.

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace qmtest {

// The per-run scratch folder (ends with '/'); removed when the test program ends.
QString scratchDir();
// A new empty folder below the scratch folder (ends with '/').
QString newDir(const QString &name);
// <build>/bin/ (ends with '/'): the executable, the data files, and tools/ with the adapters.
QString binDir();
// tests/fixtures/ in the source tree (ends with '/').
QString fixturesDir();
QString readFixture(const QString &relativePath);

struct ClipSpec {
    double seconds = 2.0;
    QString size = QStringLiteral("160x120");
    int rate = 25;
    bool video = true;
    bool audio = true;
    int sampleRate = 44100;
    int channels = 2;
    QString audioBitrate = QStringLiteral("128k");
    QStringList extraArgs;  // codec choices etc., placed before the output path
};

// Makes a small clip with the real ffmpeg (lavfi test sources). Fails the test on error.
// The container follows the path's extension.
bool makeClip(const QString &path, const ClipSpec &spec = {});

// Makes a PAL DVD folder (VIDEO_TS/ with its IFO files) in dvd (ending with '/') with dvdauthor: one
// title per entry of titleSeconds, at the frame size and video bitrate given. Fails the test on error.
bool makeDvd(const QString &dvd, const QList<int> &titleSeconds, const QString &size, const QString &videoBitrate);

// Writes an executable /bin/sh script (body after the "#!/bin/sh" line) into folder; returns its path.
QString writeScript(const QString &folder, const QString &name, const QByteArray &body);

// Runs a program (no shell) and returns its merged output; exitCode receives its exit code.
QString runTool(const QString &program, const QStringList &args, int *exitCode = nullptr,
                int timeoutMs = 120000);

// ffprobe's output for a file that is the last argument, kept for the program's life: asked again
// for the same file with the same arguments, and the file unchanged (same size, modification time and
// inode), the kept answer comes back without running ffprobe. Only successful runs are kept.
QString runProbe(const QStringList &args, int *exitCode = nullptr);

// ffprobe facts of a media file.
struct Probe {
    bool ok = false;
    QString format;       // format_name
    double duration = 0;  // seconds
    QString videoCodec, audioCodec;
    int width = 0, height = 0;
};
Probe probe(const QString &path);

// Spins the Qt event loop until pred() is true or the timeout passes; returns pred().
bool waitFor(const std::function<bool()> &pred, std::chrono::milliseconds timeout);

}  // namespace qmtest
