#pragma once
// A clip split into parts through the split run: the source probed, every part cut at once (each a
// stream copy, its progress one step of the copy phase), each part's file measured once all ended.
// A part that failed fails the job with its reason; the parts that were made stay and are named.
//
// Main thread only.

#include "core/requests.h"
#include "engine/kitoperation.h"

#include <QHash>

namespace qm
{

class SplitRun;

class SplitOperation : public KitOperation
{
    Q_OBJECT
public:
    SplitOperation(const EngineSetup &setup, req::SplitRequest request, QObject *parent = nullptr);
    ~SplitOperation() override;

    void start() override;

private:
    void startRun(const ProbedSource &source);
    void rowChanged(const RowUpdate &row) override;
    void partsRunning();
    bool workGoing() const override;
    void partEnded(int part, const QString &path, const QString &failure, const QString &note);
    void splitFinished();

    req::SplitRequest m_request;
    std::unique_ptr<SplitRun> m_split;
    QHash<int, double> m_fractions; // by part
    QStringList m_made;             // the parts made, in order
    QStringList m_failures;
    QStringList m_notes;
    bool m_finished = false;
};

} // namespace qm
