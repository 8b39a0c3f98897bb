#pragma once
// The general conversion builder: turns the option controls and the clip facts into the middle of
// the ffmpeg command line (audio, frame size, video codec, quality, aspect and sharpness options, in
// that order), the `conversion options`. The phone and tablet presets have their own builder
// (devicebuilder.h); buildOptionsForType() picks the right one.
//
// Every option text the builders set stays in the ConversionBuilderState until a later build sets
// it again (an output type no audio pattern knows keeps the previous audio option, "+50%" was never
// left without a text).
//
// The caller clears the converter's log (MemoInfo) before each build once start-up is done.

#include "core/clipfacts.h"
#include "core/convertoptions.h"

#include <QString>

namespace qm
{

// The general builder. Not built (and nothing changed) before start-up is done. A typed frame size
// whose parts are not whole numbers builds nothing and gives the status-bar message in error.
ConversionBuild buildConversionOptions(const ConvertControls &controls, const ClipFacts &clip,
                                       ConversionBuilderState &state);

// The device builder when the output type holds "(Device)", else the general one.
ConversionBuild buildOptionsForType(const ConvertControls &controls, const ClipFacts &clip,
                                    ConversionBuilderState &state);

// The sound of every .webm output.
inline const QString kWebmSoundOption = QStringLiteral(" -acodec libvorbis -ab 128k -ac 2 -ar 44100 ");

// True for the "(Device) ..." output types.
bool isDeviceType(const QString &convertType);

// `even frame size`: with an "x", the whole numbers before and after the first "x", each lowered by
// one when odd ("721x405" gives "720x404"); without one, a single blank. When a part is not a whole
// number, ok is set false and the text is returned as it is.
QString evenFrameSize(const QString &text, bool *ok = nullptr);

// The status-bar message for a frame size that is not two whole numbers.
QString frameSizeError(const QString &text);

// Pieces shared with the device builder.
// The sharpness option of an item index; the previous text for an index with none (a note line).
QString sharpnessOptionFor(int sharpnessIndex, const QString &previous);
// The volume option of an item index; the previous text for an index with none.
QString volumeOptionFor(int volumeIndex, const QString &previous);
// Walks the size-favour keys: each key found in the text (case-sensitive) sets the video codec,
// quality and (withScaleQuality) scale quality options; a text without "Filesize" (a separator
// line) then gets separatorPreset with " -crf 22 " (and " -qscale 6 ").
void applySizeFavor(const QString &sizeFavor, ConversionBuilderState &state, bool withScaleQuality,
                    const QString &separatorPreset);
// "." + the text after the last "." of the clip's file name.
QString sourceExtensionOf(const QString &selectedClip);

// Whether an output ending (".mkv", "_iPhone.m4v") names a container that carries several sound
// tracks (Matroska, WebM, MP4, M4V, MOV).
bool carriesSoundTracks(const QString &outputExtension);
// The stream maps of a clip with several sound tracks: its picture and every sound track where
// the container carries several, else its first sound track; " " for a clip with one or none.
QString soundTrackMaps(const ClipFacts &clip, const QString &outputExtension);

} // namespace qm
