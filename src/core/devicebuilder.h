#pragma once
// The phone, tablet and music-player presets of the output-type list, and their builder. A preset
// fixes the frame size, the audio codec and settings and the file-name ending; the size favour,
// volume, sharpness and sound choices work as in the general builder.

#include "core/clipfacts.h"
#include "core/convertoptions.h"

#include <QString>
#include <QStringList>

namespace qm
{

struct DevicePreset {
    QString item;       // "(Device) iPhone": the output-type item
    QString key;        // "iPhone": searched (case-sensitive) in the output-type text
    QString ending;     // "_iPhone.m4v": takes the place of the output extension
    QString sizeOption; // " -s 480x360 "
    QString audioCodec; // " -acodec aac -ab 128k -ac 2 -ar 44100 "
};

// The ten presets in the order the builder tests them (iPad, iPod, iPhone, Android, Blackberry).
const QList<DevicePreset> &devicePresets();

// The size a preset's box gives a clip shown at frameSize ("WxH"): the box turned to the clip's
// orientation (a device turns its screen), and the clip fitted into it with its shape kept, in even
// numbers. The box itself when the clip's size is unknown.
QString fitIntoBox(const QString &box, const QString &frameSize);

// `build device options`: not built (and nothing changed) before start-up is done. Sets the source
// extension, the output extension (the preset's ending), the size, audio, sharpness, video codec,
// quality and volume options and the output frame-size text. The size is the preset's box fitted
// to the clip's shape (fitIntoBox). The clip's aspect, frequency and bitrate options are not used.
ConversionBuild buildDeviceOptions(const ConvertControls &controls, const ClipFacts &clip,
                                   ConversionBuilderState &state);

} // namespace qm
