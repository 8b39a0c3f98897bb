#pragma once
// A conversion through the converter's run: the source probed, the run's record built from the
// request, then one job, a stream-copy trim or segments and their join, each reported as its phase;
// the written output measured before the job is done. A cut without re-encoding and a sound
// replacement are conversions of the clip into its own type, so they run here too.
//
// Main thread only.

#include "core/conversionresults.h"
#include "core/requests.h"
#include "engine/kitoperation.h"
#include "operations/conversionrun.h"

namespace qm
{

class ConvertOperation : public KitOperation
{
    Q_OBJECT
public:
    ConvertOperation(const EngineSetup &setup, req::ConvertRequest request, QObject *parent = nullptr);
    ~ConvertOperation() override;

    void start() override;

private:
    void startRun(const ProbedSource &source);
    void stageChanged(ConversionRun::Stage stage);
    void rowChanged(const RowUpdate &row) override;
    bool workGoing() const override;
    void runEnded(const conv::RunOutcome &outcome);
    // The fraction of the join: the joined file's bytes against the segments'.
    double joinFraction(qint64 joinedBytes) const;

    req::ConvertRequest m_request;
    ConversionRun::Stage m_stage = ConversionRun::Stage::Encoding;
    bool m_runEnded = false;
    qint64 m_segmentBytes = 0; // the segments' bytes when their join started
    QString m_output;
    QString m_rangeNote; // the range ends past the clip's end
};

// The cut and the sound replacement as the conversions they are.
req::ConvertRequest conversionOf(const req::CutRequest &cut);
req::ConvertRequest conversionOf(const req::AddSoundRequest &addSound);

} // namespace qm
