#pragma once
// One title of a disc folder ripped through the disc rip, with either engine: the MEncoder engine
// reads the title's length first (Get Info) and encodes title 1; the makemkv engine saves the
// chosen title as it is. A name that exists already is never replaced: the rip is refused.
//
// Main thread only.

#include "core/requests.h"
#include "engine/engineoperation.h"
#include "operations/dvdhost.h"

#include <QTemporaryDir>

namespace qm
{

class DvdRip;
class JobTable;
class Monitors;

class RipOperation : public EngineOperation, private DvdWindow
{
    Q_OBJECT
public:
    RipOperation(const EngineSetup &setup, req::RipRequest request, QObject *parent = nullptr);
    ~RipOperation() override;

    void start() override;
    void cancelNow() override;

private:
    // DvdWindow
    DvdInputs inputs() const override { return m_in; }
    void titleLog(const QString &) override {}
    void clearTitleLog() override {}
    void ripInfoLog(const QString &) override {}
    int ripInfoLineCount() const override { return 0; }
    void clearRipInfo() override {}
    void setTitleLength(qint64) override {}
    void clearTitles() override {}
    void addTitle(const disc::TitleRow &) override {}
    void setStatus(int, const QString &) override {}
    void setResult(const QString &) override {}
    // Nothing is ever replaced.
    bool confirm(const QString &question) override;
    void showMessage(const QString &text) override { m_messages << text.simplified(); }

    void startRip();
    void ripFinished(bool ok, const QString &line);
    void refuse();

    req::RipRequest m_request;
    DvdInputs m_in;
    QStringList m_messages;
    QTemporaryDir m_work;
    std::unique_ptr<JobTable> m_jobs;
    std::unique_ptr<Monitors> m_monitors;
    std::unique_ptr<DvdRip> m_rip;
    bool m_ripping = false;
};

} // namespace qm
