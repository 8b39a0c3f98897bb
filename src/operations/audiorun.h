#pragma once
// AUDIO (EXTRACT) and AUDIO (CONVERT): the sound of the selected clip (whole or its partial range)
// becomes an audio file in the save folder ("AudioExtract"), or the selected file of the Audio list
// becomes another audio type in the audio save folder ("AudioConvert"). Each has a pending-row
// step, a start, one ffmpeg job whose monitor (ThreadAudioExtractMon, ThreadAudioConvertMon) keeps
// the run row live, and a completion that ends the row "Done" with the file, or "Failed!" with the
// reason (a missing or empty output, an error the tool printed, Cancel).
//
//   qm::AudioRun audio(window, audioWindow, conversionRun, jobs, monitors, toolFolder);
//   audio.install();  // Start and the pending-row step of the conversion run call it from now on
//
// Main thread only, every member.

#include "core/audiocommands.h"
#include "core/command.h"
#include "core/outputsize.h"
#include "core/progress.h"
#include "platform/files.h"

#include <QDateTime>
#include <QObject>
#include <QString>

namespace qm
{

class AudioWindow;
class ConversionRun;
class ConversionWindow;
class JobTable;
class Monitors;
struct JobEnd;

class AudioRun : public QObject
{
    Q_OBJECT
public:
    AudioRun(ConversionWindow &window, AudioWindow &audioWindow, ConversionRun &run, JobTable &jobs,
             Monitors &monitors, QString toolFolder, QObject *parent = nullptr);
    ~AudioRun() override;

    // Sets the conversion run's audio call points to this run.
    void install();

    void extractPendingRows();
    // Start of AUDIO (EXTRACT): true when the job runs (Start then raises the busy flag).
    bool startExtract();
    void convertPendingRows();
    bool startConvert();

    // The format note of the last composition.
    QString formatNote() const { return m_note; }

private:
    // One of the two jobs.
    struct Job {
        audio::AudioOp op = audio::AudioOp::Extract;
        QString jobName, monitorName, doneLog;
        QString trackNote; // what an extraction keeps of the clip's sound tracks (extractSoundNote)
        QDateTime started;
        qint64 totalSeconds = 1;
        QString output;
        ClaimedFile claim; // the output's name, taken when the job starts
        int runId = 0;
        ProgressRecord record;
    };

    // Composes the options; false (with the reason logged) for an audio type without a codec.
    bool composeOptions(audio::AudioOp op, audio::AudioOptions &options, QString &error);
    // The start of both pending-row steps: the log emptied and the options composed; a refusal is
    // logged and shown in the status bar (false).
    bool pendingOptions(audio::AudioOp op, audio::AudioOptions &options);
    // The free output of an operation, and its command.
    // The output's free name; with claim, taken at once (created) into *claimed.
    // A finished job's output that is no result: deleted, and the row says why.
    void failOutput(Job &job, const QString &reason);
    // The done row of a checked output.
    void finishDone(Job &job);
    QString freeOutput(audio::AudioOp op, const audio::AudioOptions &options, ClaimedFile *claimed = nullptr) const;
    Command command(audio::AudioOp op, const audio::AudioOptions &options, const QString &output) const;
    void pendingRow(const QString &output);
    bool startJob(Job &job, const Command &command);
    // False (the job failed with the refusal) when the estimate does not fit the output's drive.
    bool roomForOutput(Job &job, const conv::OutputEstimate &estimate);
    void monitorStep(Job &job);
    void jobDone(Job &job, const JobEnd &end);
    void failRun(Job &job, const QString &reason);

    ConversionWindow &m_window;
    AudioWindow &m_audio;
    ConversionRun &m_run;
    JobTable &m_jobs;
    Monitors &m_monitors;
    QString m_toolFolder;
    QString m_note;
    Job m_extract;
    Job m_convert;
};

} // namespace qm
