#pragma once
// A clip's sound extracted, or a sound file converted into another type, through the audio run:
// the source probed, one ffmpeg job reported as the encode phase, the file checked against the
// source's sound by the run and measured here.
//
// Main thread only.

#include "core/conversionresults.h"
#include "core/requests.h"
#include "engine/kitoperation.h"

namespace qm
{

class AudioRun;

class SoundOperation : public KitOperation
{
    Q_OBJECT
public:
    SoundOperation(const EngineSetup &setup, req::SoundRequest request, QObject *parent = nullptr);
    ~SoundOperation() override;

    void start() override;

private:
    void startRun(const ProbedSource &source);
    void rowChanged(const RowUpdate &row) override;
    bool workGoing() const override { return !m_runEnded; }
    void runEnded(const conv::RunOutcome &outcome);

    req::SoundRequest m_request;
    std::unique_ptr<AudioRun> m_audio;
    bool m_runEnded = false;
};

} // namespace qm
