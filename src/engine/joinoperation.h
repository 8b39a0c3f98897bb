#pragma once
// Clips of one type joined into one file through the join run: the clips' streams compared first
// (clips that differ are joined only when the request forces it), then the join job and, for the
// MEncoder families, its re-mux; the joined file moved to the output the request names (never over
// a file) and measured.
//
// Main thread only.

#include "core/requests.h"
#include "engine/kitoperation.h"

namespace qm
{

class JoinRun;

class JoinOperation : public KitOperation
{
    Q_OBJECT
public:
    JoinOperation(const EngineSetup &setup, req::JoinRequest request, QObject *parent = nullptr);
    ~JoinOperation() override;

    void start() override;
    void cancelNow() override;

private:
    void clipsChecked(const QString &difference);
    void rowChanged(const RowUpdate &row) override;
    bool workGoing() const override;
    void joinEnded(bool done, const QString &failure);

    req::JoinRequest m_request;
    std::unique_ptr<JoinRun> m_join;
    bool m_checked = false;
    bool m_joinEnded = false;
};

// Moves a finished file to the name asked for; a name taken meanwhile gives the next free one, and
// nothing is ever replaced. Returns where the file is now.
QString moveIntoPlace(const QString &made, const QString &wanted);

} // namespace qm
