#pragma once
// Rules of the recorder control window ("Screen Video Capture"): where a recording's files go and
// how they are named, the window's saved settings and their defaults, the texts of its caption,
// status label and status bar, the capture timer, and how far the sound is shifted so that picture
// and sound start together in the joined file.

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace qm
{

// ---- Files of a recording ----

// systemRoot + "zStore/z CaptureVideo/".
QString captureFolder(const QString &systemRoot);

struct RecordingFiles {
    QString output;    // next free name of capture folder + short stamp + ".avi" ("Dec15c01.avi")
    QString tempVideo; // temp folder + "Vid" + stamp + ".avi"; empty without sound
    QString tempSound; // temp folder + "Aud" + stamp + ".mp3"; empty without sound
};
// The files of a recording that starts now. taken says whether a path names something already: the
// output is numbered past every taken name, and so are the temporary files (two recordings in one
// second never share them).
// With claim, every name is claimed as it is chosen (see claimNextFreeName): the output's, then the
// temporary files', so two recordings (or a recording and a file left in the temp folder) never
// write one file. The output is empty when its name could not be claimed, a temporary file's name
// when it could not.
RecordingFiles recordingFiles(const QString &captureFolder, const QString &tempFolder, const QDateTime &now,
                              bool withSound, const std::function<bool(const QString &)> &taken,
                              const std::function<bool(const QString &)> &claim = {});

// Where the temporary files are kept when the join fails: beside the output, named after it, e.g.
// "Dec15c picture only.avi" and "Dec15c sound only.wav" (the sound file is a RIFF WAVE file, whatever
// its temporary name says), each numbered past taken names.
struct KeptFiles {
    QString video, sound;
};
KeptFiles keptFileNames(const QString &output, const std::function<bool(const QString &)> &taken);

// ---- Settings (current user, key SOFTWARE\plumex\Quillmoor, all integers) ----

inline constexpr char kCamLeft[] = "Camleft";
inline constexpr char kCamTop[] = "Camtop";
inline constexpr char kRecFps[] = "Recfps";
inline constexpr char kRecQuality[] = "RecQuality";
inline constexpr char kRecTimer[] = "RecTimer";
inline constexpr char kRecCursor[] = "Cursor";
inline constexpr char kRecAudio[] = "RecAudio";
inline constexpr char kRecMinimize[] = "RecMinimize";

inline constexpr int kFpsEntries = 8;
inline constexpr int kQualityEntries = 7;

// The values a first start uses; a missing value keeps its default. Position unset: the window goes
// to the bottom right of the screen.
struct CamSettings {
    std::optional<int> left, top;
    int fpsIndex = 0;
    int qualityIndex = 4;
    bool timer = false;
    bool cursor = false;
    bool audio = false;
    bool minimize = false;
};
// A stored list index outside the list falls back to the default entry.
int validFpsIndex(int stored);
int validQualityIndex(int stored);

// The window's place on a first start: 10 pixels from the right and 70 from the bottom of the screen.
int defaultCamLeft(int screenWidth, int windowWidth);
int defaultCamTop(int screenHeight, int windowHeight);

// ---- Texts ----

// "Frame rate: 20fps" ... "Frame rate: 80fps" and "Video Quality = 1" ... "Video Quality = 7".
QString fpsEntryText(int index);
QString qualityEntryText(int index);

inline constexpr char kIdleCaption[] = "Idle";
inline constexpr char kJoiningText[] = "Joining Audio and Video please wait...";
// "Save to: " + folder.
QString saveToText(const QString &folder);
// path + " [" + size text + "]".
QString outputResultText(const QString &path, qint64 bytes);
// "RecordMs =" + the frame interval as the shortest decimal text ("33.37", "50").
QString recordMsText(double frameIntervalMs);
// "PlaybackFPS =" + rate.
QString playbackFpsText(int rate);
// "Quality =" + value.
QString qualityText(int value);
// "Rec " + recorded time text (recordedTimeText of the capture timing rules), "Paused: " + recorded time
// text.
QString recordingCaption(qint64 seconds);
QString pausedCaption(qint64 seconds);
// "The requested file: " + path + " either not exist or still being processed!"
QString missingCaptureText(const QString &path);
// The refusal when no compressor is chosen (three lines).
QString noCompressorText();
// Status bar texts of the sound chain and the join.
QString noSoundText(const QString &reason);
QString soundLostText(const QString &reason);
QString joinKeptText(const QString &reason, const KeptFiles &kept);
QString joinKeptInTempText(const QString &reason, const QString &video, const QString &sound);
// How to record what the speakers play, shown after the sound settings open.
QString soundSetupHelpText();

// ---- Capture timer ----

struct CaptureTimer {
    int hours = 0, minutes = 0, seconds = 15;
    qint64 totalSeconds() const { return qint64(hours) * 3600 + qint64(minutes) * 60 + seconds; }
};
// True when an enabled timer has run out after recordedSeconds. The recorded time is compared as a
// whole, so a clock tick that comes late (a busy desktop) cannot skip the moment and let the
// recording run on for another minute or hour. A timer of 0 h 0 min 0 s never runs out: the recording
// runs until Stop.
bool timerReached(qint64 recordedSeconds, const CaptureTimer &timer);

// ---- Sound against picture ----

// The number of 24 ms MP3 frames by which the sound is shifted in the join so that it starts with
// the picture: positive = that many silent frames go before the sound, negative = that many frames
// are left out at its start. videoStartNs: the clock time (ns, steady clock) of the picture's
// position 0; soundStartNs: the clock time of the first captured sample; decoderDelaySamples: the
// samples of silence an MP3 decoder puts before the first captured sample (encoder delay plus
// decoder delay).
int soundShiftFrames(qint64 videoStartNs, qint64 soundStartNs, int decoderDelaySamples);

} // namespace qm
