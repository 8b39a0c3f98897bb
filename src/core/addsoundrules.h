#pragma once
// The rules of the sound replacement ("Add Sound (Replace)"): after a conversion wrote its video
// without sound, the add-sound file becomes its sound through mkvmerge (-A: no sound from the
// video) or MEncoder (-audiofile), into a temporary file that replaces the converted video only
// when it holds both a picture and a sound stream.

#include "core/command.h"
#include "core/progress.h"
#include "core/toolcommands.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qm::addsound
{

// An add-sound file must hold more than this many bytes to be used.
inline constexpr qint64 kMinSoundBytes = 100;
inline const QString kAddSoundName = QStringLiteral("addaudio.mp3");

// mkvmerge for .avi, .mp4, .mkv, .vob, .mpg and .mpeg outputs, MEncoder for the rest.
bool usesMkvmerge(const QString &outputExtension);
// MEncoder's audio option: " -oac mp3lame " for .asf/.wmv, " -srate 44100 -oac mp3lame " for .flv,
// nothing for the rest.
QString mencoderAudioOption(const QString &outputExtension);

// The "AddSound" command. soundFile is the add-sound file when it is usable (more than 100 bytes),
// else empty: MEncoder then gets no -audiofile. soundLeadMs: how much later than its time mkvmerge
// would place the sound (mp3::untrimmedLeadMs of the add-sound file); mkvmerge gets the sound that
// much earlier (--sync), so its beginning plays with the video's first picture.
Command addSoundCommand(const ToolPaths &tools, const QString &outputExtension, const QString &outputPath,
                        const QString &soundFile, const QString &tempPath, int soundLeadMs = 0);

// What the sound replacement knows when its job ended.
struct SoundEnd {
    int runId = 0;
    QString outputPath;
    bool canceled = false;
    bool started = true;       // false: the job could not start (or there was no sound to add)
    QString startProblem;      // why it did not start
    qint64 tempSize = 0;       // the temporary file's size
    bool tempHasVideo = false; // the probe found a picture stream in it
    bool tempHasAudio = false; // and a sound stream
    int tempSubtitles = 0;     // the subtitle tracks it holds
    int videoSubtitles = 0;    // and those of the converted video it replaces
    QStringList jobText;       // the tool's last lines
    QString elapsed;
    QString clipRuntimeText;
    QString frameSizeText;
};

struct SoundVerdict {
    bool replace = false; // the temporary file may replace the converted video
    QString reason;       // why not
};
// The temporary file replaces the video only after a job that ran to its end, printed no error and
// wrote a file that holds a picture and a sound stream.
SoundVerdict judgeSound(const SoundEnd &end);

// The run row once the sound is in: "Done", "100%" with the output's size.
RowUpdate soundDoneRow(const SoundEnd &end, qint64 outputSize);
// The run row when the sound could not be added: "Failed!" with the reason, and that the video
// without the new sound is kept at its path.
RowUpdate soundFailedRow(const SoundEnd &end, const QString &reason);
inline const QString kSoundFailedText = QStringLiteral("Oh crap! Failed while replacing audio!");

// ThreadAudioAdd's rows: the message row's "Output Info." and the run row.
inline const QString kCompetingText = QStringLiteral("Competing...");
RowUpdate soundMonitorRow(int runId, qint64 tempSize, const QString &elapsed);

} // namespace qm::addsound
