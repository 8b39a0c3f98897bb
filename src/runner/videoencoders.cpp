/*
 * Finds out by trial runs of ffmpeg which encoders it has and which VA-API render node works.
 * findVaapiDevice() takes the nodes in name order, opens each with a tiny null conversion, and on
 * the first that opens lets each installed hardware encoder encode a short test picture. The
 * encoder list is asked for once and shared between threads; the device search runs afresh on each
 * call.
 */
#include "runner/videoencoders.h"

#include "core/videocodecs.h"
#include "runner/childlauncher.h"

#include <QDir>
#include <QMutex>
#include <QRegularExpression>

#include <optional>

namespace qm
{

namespace
{

// Runs ffmpeg with args; the merged output, or nothing when it did not run or failed.
std::optional<QString> runFfmpegProbe(const QStringList &args, int timeoutMs)
{
    LaunchOptions options;
    options.timeoutMs = timeoutMs;
    const LaunchEnd end = runToEnd(QStringLiteral("ffmpeg"), args, options);
    if (!end.succeeded())
        return std::nullopt;
    return QString::fromLocal8Bit(end.output);
}

} // namespace

QStringList installedEncoders()
{
    static QMutex mutex;
    static std::optional<QStringList> known;
    // The lock is held while ffmpeg runs, so a second caller waits for the list instead of
    // starting its own run. A failed run is kept as an empty list and not repeated.
    QMutexLocker lock(&mutex);
    if (!known) {
        const std::optional<QString> out =
            runFfmpegProbe({QStringLiteral("-hide_banner"), QStringLiteral("-encoders")}, 20000);
        known = out ? encodersOfList(*out) : QStringList();
    }
    return *known;
}

QString renderNodeFolder()
{
    const QString set = qEnvironmentVariable("QUILLMOOR_DRI_FOLDER");
    return set.isEmpty() ? QStringLiteral("/dev/dri") : set;
}

QStringList renderNodes(const QString &folder)
{
    const QDir dir(folder);
    // The whole path must match, so a folder with a blank in its name, such as "/tmp/my dri",
    // yields no nodes.
    static const QRegularExpression plainPath(QStringLiteral("^[A-Za-z0-9/._-]+$"));
    QStringList paths;
    // Render nodes are device files, which QDir lists only with the System filter.
    for (const QString &node :
         dir.entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files, QDir::Name))
        if (const QString path = dir.absoluteFilePath(node); plainPath.match(path).hasMatch())
            paths << path;
    return paths;
}

VaapiDevice findVaapiDevice(const QString &folder)
{
    VaapiDevice found;
    const QStringList nodes = renderNodes(folder);
    if (nodes.isEmpty()) {
        found.problem = QStringLiteral("no render node in %1").arg(folder);
        return found;
    }
    const QStringList installed = installedEncoders();
    for (const QString &path : nodes) {
        const QString device = QStringLiteral("vaapi=quillmoor:") + path;
        if (!runFfmpegProbe({QStringLiteral("-hide_banner"), QStringLiteral("-init_hw_device"), device,
                             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("nullsrc=s=64x64:d=0.04"), QStringLiteral("-f"),
                             QStringLiteral("null"), QStringLiteral("-")},
                            15000)) {
            // Each failing node overwrites this, so when none opens the message names the last one
            // tried.
            found.problem = QStringLiteral("ffmpeg could not open %1 for VA-API").arg(path);
            continue;
        }
        found.path = path;
        for (const QString &encoder : {QStringLiteral("hevc_vaapi"), QStringLiteral("h264_vaapi")}) {
            if (!installed.contains(encoder))
                continue;
            // The VA-API encoders take frames in GPU memory, so the picture is turned into nv12
            // and uploaded first. Being listed by ffmpeg is not enough: the encoder counts only if
            // this run succeeds.
            if (runFfmpegProbe({QStringLiteral("-hide_banner"), QStringLiteral("-vaapi_device"), path,
                                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc2=s=256x144:d=0.2"), QStringLiteral("-vf"),
                                QStringLiteral("format=nv12,hwupload"), QStringLiteral("-c:v"), encoder,
                                QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                               15000))
                found.encoders << encoder;
        }
        // Drops the message of an earlier node that failed. The search ends here even when no
        // encoder passed, so a path can come with an empty encoder list.
        found.problem.clear();
        return found;
    }
    return found;
}

} // namespace qm
