#pragma once
// What the audio operations need of the converter window beyond ConversionWindow: the audio option
// controls, the Audio list and the Add Audio/Join MP3 list with their folders, and the add-sound
// file. TConvertForm provides it; tests provide their own.
//
// Main thread only, every function.

#include "core/audiocommands.h"
#include "core/clipfacts.h"

#include <QString>
#include <QStringList>

namespace qm
{

struct AudioInputs {
    audio::AudioControls controls;
    // The Audio list (LvAudioIn) and its folders (each ends with '/').
    QString audioFolder;
    QString audioSaveFolder;
    bool hasSelectedAudio = false;
    QString audioFileName; // the selected row's caption
    AudioFacts audioFacts;
    // The Add Audio/Join MP3 list (LvAddAudio) and its folders (each ends with '/').
    QString addAudioFolder;
    QString joinAudioFolder; // system root + "zStore/z SaveJoinAudio/"
    int addAudioRows = 0;
    QStringList tickedAddAudio; // captions of the ticked rows, in list order
};

class AudioWindow
{
public:
    virtual ~AudioWindow() = default;

    virtual AudioInputs audioInputs() const = 0;
    // The add-sound file: kept by the window (and its settings), shown in EditAddAudioName.
    virtual QString addSoundFile() const = 0;
    virtual void setAddSoundFile(const QString &path) = 0;
    // After "Apply": the Video Source tab and its folder panel show, its list takes the focus.
    virtual void showVideoSource() {}
};

} // namespace qm
