#pragma once
// MP3 files joined into one through the MP3 join (on a worker thread: it cannot be stopped half
// way, so a cancel deletes its file once it ended), moved to the output the request names.
//
// Main thread only.

#include "core/requests.h"
#include "engine/kitoperation.h"

namespace qm
{

class Mp3JoinRun;

class Mp3JoinOperation : public KitOperation
{
    Q_OBJECT
public:
    Mp3JoinOperation(const EngineSetup &setup, req::Mp3JoinRequest request, QObject *parent = nullptr);
    ~Mp3JoinOperation() override;

    void start() override;

private:
    bool workGoing() const override;
    void joinFinished(const QString &output, bool ok);

    req::Mp3JoinRequest m_request;
    std::unique_ptr<Mp3JoinRun> m_join;
};

} // namespace qm
