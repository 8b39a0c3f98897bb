#pragma once
// The engine's operations: one Operation per request type over the run classes of src/operations,
// chosen by the request's type. Every operation owns what its run needs (its own job table and
// monitors), so several may run at once, and each reports its phases and ends with a job result.
//
//   qm::EngineSetup setup;
//   setup.toolFolder = state.systemFolder;
//   setup.workFolder = myWorkFolder; // segments, copies and the slideshow's pictures
//   qm::JobQueue queue(qm::engineOperations(setup));
//   queue.setCheck(qm::engineCheck(setup));
//
// Main thread only.

#include "engine/jobqueue.h"

#include <QString>

namespace qm
{

struct EngineSetup {
    QString toolFolder; // the system folder with the tool adapters, ends with '/'
    QString workFolder; // segment files, copies and picture work of the runs, ends with '/'
    // The program's data folder (it holds the render hosts' known-hosts file), ends with '/';
    // empty: the folder that holds workFolder.
    QString dataFolder;
    // The ssh identity file for render hosts when a request names none; empty: the user's agent
    // and default keys.
    QString renderHostsKey;
    int coreCount = 1;     // the cores a conversion counts (1 to 6)
    int usableCores = 1;   // the cores the tools may use
    int affinityCores = 1; // the CPUs the tools see by themselves
    bool testMode = false;
};

// The setup of this program's start-up state (its tools, cores and test mode) with the work folder
// given (ends with '/'); the data folder is the one that holds the extra tool folder.
EngineSetup engineSetupFromStartup(const QString &workFolder);

// The factory of a JobQueue that runs every request type with the real tools.
JobQueue::Factory engineOperations(const EngineSetup &setup);

// The machine as the requests' checks see it: each path's kind and access on the file system, and
// the cores the setup gives.
req::RequestContext engineContext(const EngineSetup &setup);
// The check a queue of these operations makes when a job's turn comes: a request refused by it
// ends Failed with the reason before anything runs.
//   queue.setCheck(qm::engineCheck(setup));
JobQueue::Check engineCheck(const EngineSetup &setup);

} // namespace qm
