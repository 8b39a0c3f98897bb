#pragma once
// A slideshow through the slideshow run: the pictures (the folder's, by name, unless the request
// lists them) renumbered into a work folder of this job and encoded one frame each, the encode's
// frames reported as its progress; the video measured once made.
//
// Main thread only.

#include "core/requests.h"
#include "engine/engineoperation.h"
#include "operations/imagevideorun.h"

#include <QTemporaryDir>

namespace qm
{

class JobTable;

class SlideshowOperation : public EngineOperation, private ImageVideoWindow
{
    Q_OBJECT
public:
    SlideshowOperation(const EngineSetup &setup, req::SlideshowRequest request, QObject *parent = nullptr);
    ~SlideshowOperation() override;

    void start() override;
    void cancelNow() override;

private:
    // ImageVideoWindow
    ImageVideoInputs inputs() const override { return m_in; }
    void setOutputLine(const QString &) override {}
    void setStartEnabled(bool) override {}
    void showMessage(const QString &text) override { m_messages << text.simplified(); }
    void addLog(const QString &line) override;

    void runFinished(bool ok, const QString &line);

    req::SlideshowRequest m_request;
    ImageVideoInputs m_in;
    QStringList m_messages;
    QTemporaryDir m_work;
    std::unique_ptr<JobTable> m_jobs;
    std::unique_ptr<ImageVideoRun> m_run;
    bool m_named = false;
};

} // namespace qm
