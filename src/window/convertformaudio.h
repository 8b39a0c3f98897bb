#pragma once
// The audio operations inside the converter window: AUDIO (EXTRACT), AUDIO (CONVERT), the sound
// replacement after a conversion, and the "Add Audio/Join MP3" tab's "Apply" and "Join MP3 File In
// List". ConvertFormAudio reads TConvertForm's audio controls and lists through AudioWindow, writes
// through the same host as the conversion run, and sets the run's audio call points.
//
//   m_audioOps = std::make_unique<qm::ConvertFormAudio>(*this);   // after the conversion run
//
// Main thread only.

#include "operations/audiohost.h"
#include "window/conversionformhost.h"

#include <memory>

namespace qm
{

class AddSoundRun;
class AudioRun;
class Mp3JoinRun;
class TConvertForm;

class ConvertFormAudioHost : public AudioWindow
{
public:
    explicit ConvertFormAudioHost(TConvertForm &form) : m_form(form) {}

    AudioInputs audioInputs() const override;
    QString addSoundFile() const override;
    void setAddSoundFile(const QString &path) override;
    void showVideoSource() override;

private:
    TConvertForm &m_form;
};

class ConvertFormAudio
{
public:
    explicit ConvertFormAudio(TConvertForm &form);
    ~ConvertFormAudio();

    AudioRun &audio() { return *m_audio; }
    AddSoundRun &sound() { return *m_sound; }
    Mp3JoinRun &mp3() { return *m_mp3; }

private:
    ConvertFormHost m_host;
    ConvertFormAudioHost m_audioHost;
    std::unique_ptr<AudioRun> m_audio;
    std::unique_ptr<AddSoundRun> m_sound;
    std::unique_ptr<Mp3JoinRun> m_mp3;
};

} // namespace qm
