#include "core/devicebuilder.h"

#include "core/carryrules.h"
#include "core/convertbuilder.h"
#include "core/textrules.h"

#include <algorithm>

namespace qm
{

const QList<DevicePreset> &devicePresets()
{
    static const QString mp3 = QStringLiteral(" -acodec libmp3lame -ab 128k -ac 2 -ar 44100 ");
    static const QString aac = QStringLiteral(" -acodec aac -ab 128k -ac 2 -ar 44100 ");
    static const QList<DevicePreset> presets = {
        {"(Device) iPad - HiResolution", "iPad - HiResolution", "_iPad_HiRes.m4v", " -s 1280x720 ", aac},
        {"(Device) iPad - LoResolution", "iPad - LoResolution", "_iPad_LoRes.m4v", " -s 640x360 ", aac},
        {"(Device) iPod - HiResolution", "iPod - HiResolution", "_iPodHiRes.m4v", " -s 640x480 ", aac},
        {"(Device) iPod - LoResolution", "iPod - LoResolution", "_iPodLoRes.m4v", " -s 320x240 ", aac},
        {"(Device) iPhone", "iPhone", "_iPhone.m4v", " -s 480x360 ", aac},
        {"(Device) Android - Small Screen", "Android - Small Screen", "_DroidSmall.mp4", " -s 240x320 ", mp3},
        {"(Device) Android - Mid Screen", "Android - Mid Screen", "_DroidMid.mp4", " -s 320x480 ", mp3},
        {"(Device) Android - Large Screen", "Android - Large Screen", "_DroidLarge.mp4", " -s 480x854 ", mp3},
        {"(Device) Blackberry - Small Screen", "Blackberry - Small Screen", "_BlackberrySmall.mp4",
         " -s 240x260 ", mp3},
        {"(Device) Blackberry - Mid Screen", "Blackberry - Mid Screen", "_BlackberryMid.mp4", " -s 320x240 ",
         mp3},
    };
    return presets;
}

namespace
{

bool sizeParts(const QString &size, qint64 *width, qint64 *height)
{
    const QStringList parts = size.trimmed().split(QLatin1Char('x'));
    if (parts.size() != 2)
        return false;
    bool okW = false, okH = false;
    *width = parts.at(0).toLongLong(&okW);
    *height = parts.at(1).toLongLong(&okH);
    return okW && okH && *width > 0 && *height > 0;
}

qint64 evenAtLeastTwo(double value)
{
    const qint64 v = qint64(value + 0.5);
    return std::max<qint64>(2, v - v % 2);
}

} // namespace

QString fitIntoBox(const QString &box, const QString &frameSize)
{
    qint64 boxW = 0, boxH = 0, w = 0, h = 0;
    if (!sizeParts(box, &boxW, &boxH))
        return box.trimmed();
    if (!sizeParts(frameSize, &w, &h))
        return box.trimmed();
    if ((w > h && boxW < boxH) || (w < h && boxW > boxH))
        std::swap(boxW, boxH);
    const double scale = std::min(double(boxW) / double(w), double(boxH) / double(h));
    const qint64 fitW = std::min(boxW, evenAtLeastTwo(double(w) * scale));
    const qint64 fitH = std::min(boxH, evenAtLeastTwo(double(h) * scale));
    return QStringLiteral("%1x%2").arg(fitW).arg(fitH);
}

ConversionBuild buildDeviceOptions(const ConvertControls &controls, const ClipFacts &clip,
                                   ConversionBuilderState &state)
{
    ConversionBuild build;
    if (!controls.startupDone)
        return build;

    state.sourceExtension = sourceExtensionOf(controls.selectedClip);
    for (const DevicePreset &preset : devicePresets()) {
        if (!controls.convertType.contains(preset.key, Qt::CaseSensitive))
            continue;
        state.outputExtension = preset.ending;
        state.sizeOption =
            QStringLiteral(" -s ") + fitIntoBox(preset.sizeOption.mid(4), clip.frameSize) + QLatin1Char(' ');
        state.audioOption = preset.audioCodec;
    }
    QString size = state.sizeOption;
    size.remove(QStringLiteral("-s"));
    state.outputFrameSizeText = size.trimmed() + QLatin1Char(' ');

    state.sharpnessOption = sharpnessOptionFor(controls.sharpnessIndex, state.sharpnessOption);
    applySizeFavor(controls.sizeFavor, state, false, QStringLiteral("veryfast"));
    state.volumeOption = volumeOptionFor(controls.volumeIndex, state.volumeOption);

    if (controls.soundIndex <= 0)
        state.audioOption += state.volumeOption;
    else
        state.audioOption = QStringLiteral(" -an ");
    if (clip.noAudio)
        state.audioOption = QStringLiteral(" -an ");

    build.options = state.audioOption + state.sizeOption + state.videoCodecOption + state.qualityOption +
                    state.sharpnessOption;
    if (!state.audioOption.contains(QLatin1String("-an")))
        if (const QString maps = soundTrackMaps(clip, state.outputExtension); maps != QLatin1String(" "))
            build.options = maps + build.options;
    build.options = carry::withCarried(build.options, clip.carried, state.outputExtension, true);
    build.built = true;
    return build;
}

} // namespace qm
