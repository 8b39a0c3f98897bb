#pragma once
// The option controls of the converter window as the conversion builders read them, the state the
// builders keep from one build to the next, and the item lists of those controls.
//
// The window fills ConvertControls from its controls (texts and item indexes as they stand) and
// keeps one ConversionBuilderState for its whole life; the builders (convertbuilder.h,
// devicebuilder.h) read the first and update the second.

#include "core/videocodecs.h"

#include <QString>
#include <QStringList>

namespace qm
{

struct ConvertControls {
    // The window's start-up done flag: until it is raised the builders do nothing.
    bool startupDone = false;
    // cBoxConvertType text: ".avi" ... ".webm" or one of the "(Device) ..." presets.
    QString convertType = QStringLiteral(".avi");
    // comboSizeFavor text, blanks included ("Medium   (Average Filesize - Fast)").
    QString sizeFavor = QStringLiteral("Medium   (Average Filesize - Fast)");
    // cboxVolume item index: 0 "1 (No gain)" ... 3 "4 (300% gain)".
    int volumeIndex = 0;
    // cboxSharpness item index: 0 "-20%" ... 2 "N/A" ... 7 "+50%".
    int sharpnessIndex = 2;
    // cboxIncludeSound item index: 0 "Included", 1 "Add Sound (Replace)", 2 "No Sound"; -1 none chosen.
    int soundIndex = 0;
    // ComboBoxFramePreset text as chosen or typed ("Same as original", "640x480", "1000x560").
    QString framePreset = QStringLiteral("Same as original");
    // File name (or path) of the selected clip; gives the source extension.
    QString selectedClip;
    // The "Video Codec" row: TypeDefault writes what the output type always wrote.
    VideoCodec videoCodec = VideoCodec::TypeDefault;
    // The VA-API device a hardware codec encodes on ("/dev/dri/renderD128").
    QString renderDevice;
};

// Texts the builders set and that stay in effect until a later build sets them again.
struct ConversionBuilderState {
    QString outputExtension = QStringLiteral(".avi"); // or the device preset's ending
    QString sourceExtension;                          // "." + the selected clip's extension
    QString sharpnessOption = QStringLiteral(" ");
    QString videoCodecOption = QStringLiteral(" -vcodec libx264 -vpre superfast ");
    QString qualityOption = QStringLiteral(" -crf 24 ");
    QString scaleQualityOption = QStringLiteral(" -qscale 6 "); // the .webm form only
    QString volumeOption = QStringLiteral(" ");
    QString audioOption = QStringLiteral(" ");
    QString sizeOption = QStringLiteral(" ");
    QString aspectPart = QStringLiteral(" ");
    QString outputFrameSizeText; // "WxH " as shown in the rows
};

// Outcome of one build.
struct ConversionBuild {
    // False when nothing was built: start-up not done yet, or an error (see message).
    bool built = false;
    // The conversion options, the middle of the ffmpeg command line.
    QString options;
    // Set when no command could be built, for the status bar (e.g. a typed frame size that is
    // not two whole numbers).
    QString error;
    // What became of the picture for a chosen video codec (a 12-bit source written as 10-bit), for
    // the row; empty when nothing changed.
    QString note;
    // A chosen video codec replaced the type's own: the run encodes even into the clip's own type.
    bool codecChosen = false;
};

// Item lists of the option controls, in their order.
QStringList convertTypeItems();  // cBoxConvertType: containers, then the ten device presets
QStringList sizeFavorItems();    // comboSizeFavor, separator lines included
QStringList volumeItems();       // cboxVolume
QStringList sharpnessItems();    // cboxSharpness, the four warning lines included
QStringList includeSoundItems(); // cboxIncludeSound
QStringList framePresetItems();  // ComboBoxFramePreset, the five note lines included

} // namespace qm
