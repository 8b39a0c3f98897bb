#pragma once
// The rules of AUDIO (EXTRACT) and AUDIO (CONVERT): the ffmpeg audio options from the four option
// controls (type, sampling frequency, bitrate, volume) with their defaults by operation, the names
// of the outputs, the two commands, the format note shown in the rows, and how a finished audio job
// is judged.
//
//   const AudioOptionsResult o = audioOptions(controls, AudioOp::Extract, clipDefaults(clip), volume);
//   if (!o.ok) showMessage(o.error);
//   Command c = extractCommand(tools, partial, partialClipOption, clipPath, o.options.text(), output);

#include "core/clipfacts.h"
#include "core/command.h"
#include "core/toolcommands.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace qm::audio
{

enum class AudioOp { Extract, Convert };

// The option controls as they stand.
struct AudioControls {
    QString typeText;        // ComboAudioType text
    int frequencyIndex = -1; // ComboAudioFreg item index, -1 none selected
    QString frequencyText;   // its text
    int bitrateIndex = -1;   // ComboAudioBitrate item index, -1 none selected
    QString bitrateText;     // its text
    int volumeIndex = 0;     // cboxVolume item index, -1 none selected
    int channels = 2;        // sound channels of the output (the window always asks for 2)
};

// The frequency and bitrate options used when the controls choose "Use Default".
struct AudioDefaults {
    QString frequencyOption = QStringLiteral(" ");
    QString bitrateOption = QStringLiteral(" ");
};
// AUDIO (EXTRACT): the clip's own options (single blanks for a clip without sound).
AudioDefaults clipDefaults(const ClipFacts &clip);
// AUDIO (CONVERT): " -ar " + frequency + " " and " -ab " + bitrate + " " of the audio facts; a
// figure the probe did not find gives a single blank (no option without its value).
AudioDefaults audioFileDefaults(const AudioFacts &facts);

// The six audio types of ComboAudioType, in item order.
QStringList audioTypes();
// The ffmpeg codec option of an audio type (" -acodec libmp3lame " for "mp3"), or nothing when the
// type names no known codec. The type is compared without blanks around it and without regard to
// letter case; an empty type is "mp3".
std::optional<QString> codecOptionFor(const QString &type);
// The type as the output's extension: the known type in lower case ("MP3 " gives "mp3").
QString normalType(const QString &type);

struct AudioOptions {
    QString type; // the audio type, "mp3" when the box is empty
    QString codecOption;
    QString frequencyOption;
    QString bitrateOption;
    QString volumeOption;
    int channels = 2;
    // " -vn " + codec + frequency + "-ac <channels> " + bitrate + volume.
    QString text() const;
};

struct AudioOptionsResult {
    bool ok = false;
    QString error; // why no options could be built (an unknown audio type)
    AudioOptions options;
};
inline const QString kUnknownTypeMessage = QStringLiteral(
    "The audio type \"%1\" is not one of aac, ac3, mp3, wav, wma or ogg: please pick one of the list.");

// The audio options. previousVolume is the volume option in effect; it stays when no volume item
// is selected. A default beyond what the type's encoder takes (a 96 kHz source into anything but
// wav and aac; a bitrate over 320k or under 32k into a lossy type) becomes the nearest figure it
// takes.
AudioOptionsResult audioOptions(const AudioControls &controls, const AudioDefaults &defaults,
                                const QString &previousVolume);

// The output before `next free name`: folder + the file's name with its extension replaced by
// "-Audio." + type (extract) or "-Convert." + type (convert): clip.avi gives clip-Audio.mp3.
QString audioOutputBase(AudioOp op, const QString &folder, const QString &fileName, const QString &type);

// Whether a file of the audio type holds several sound tracks: Ogg and ASF (.wma) do; a .mp3,
// .aac, .ac3 or .wav file holds one.
bool holdsSeveralTracks(const QString &type);
// The stream maps of an extraction from a clip with several sound tracks: every track where the
// type holds several, else the first (ffmpeg's own pick would be the one with the most channels);
// nothing for a clip with one track or none.
QString extractTrackMaps(const ClipFacts &clip, const QString &type);
// What an extraction keeps of the clip's sound, as the rows and the command line say it:
// " - 2 sound tracks kept", " - 1 of 2 sound tracks kept (MP3 takes one)", " - 5.1 sound mixed
// down to stereo"; empty for one mono or stereo track.
QString extractSoundNote(const ClipFacts &clip, const QString &type, int channels);

// The extract command: the 24503 head, for a partial extract the partial clip option and
// " -async 1 ", the clip, the audio options, the output.
Command extractCommand(const ToolPaths &tools, bool partial, const QString &partialClipOption,
                       const QString &clipPath, const QString &audioOptions, const QString &outputPath);
// The convert command: the 24503 head, the audio file, the audio options, the output.
Command convertCommand(const ToolPaths &tools, const QString &audioPath, const QString &audioOptions,
                       const QString &outputPath);

// The format note: "Format: mp3 - Sampling Frequency: 44100Hz - Bitrate: 128kb/s", with the
// distortion warning after "kb/s" for bitrates up to 64. Only composed when the bitrate option
// holds a figure; otherwise previous is returned.
QString formatNote(const QString &type, const QString &frequencyOption, const QString &bitrateOption,
                   const QString &previous);
inline const QString kDistortionWarning =
    QStringLiteral(" (Output sound may be distorted if Bitrate is too low!)");

// The total seconds a monitor measures progress against: at least 1.
qint64 progressTotal(qint64 seconds);

// How a finished audio job ends.
struct AudioJobVerdict {
    bool failed = false;
    QString reason; // why it failed
};
inline const QString kNoSoundTrackReason = QStringLiteral("The clip has no sound track");
// Failed when canceled, when the output is missing or under 2 bytes, or when the tool printed an
// error line ("Error ...", "Could not ...", "Invalid ...", "... failed", "No such file" ...).
AudioJobVerdict judgeAudioJob(bool canceled, qint64 outputSize, const QStringList &jobText);
// The first error line a tool printed, empty when none.
QString toolErrorLine(const QStringList &jobText);

} // namespace qm::audio
