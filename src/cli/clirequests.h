#pragma once
// The parsed command line as the engine's requests: one request per FILE (convert, cut, split,
// audio, addsound, rip, slideshow), one for all of them (join, mp3join), in the request's own words.
// Relative paths are read from the folder the command runs in; nothing here touches a file.
//
//   qm::cli::RequestSetup setup;
//   setup.currentFolder = QDir::currentPath();
//   const qm::cli::CliRequests made = qm::cli::requestsOf(parsed.request, setup);
//   if (!made.usageError.isEmpty()) { say it; exit kUsageError; }
//   for (const qm::req::Request &r : made.requests) queue.add(r);

#include "cli/cliargs.h"
#include "core/renderhosts.h"
#include "core/requests.h"

#include <QList>
#include <QString>

#include <functional>

namespace qm::cli
{

struct RequestSetup {
    QString currentFolder; // where relative FILEs, --save, --out, --sound and --music are read from
    int coreCount = 1;     // the machine's cores, as the converter counts them (for --hosts)
    // --hosts: the render hosts set up in the converter window, and their ssh identity file.
    QList<hosts::RenderHost> renderHosts;
    QString renderHostsKey;
    // The VA-API device the hardware codecs encode on (the machine's first render node).
    QString renderDevice;
    // True for a file that holds sound only (its sound is converted rather than extracted); unset:
    // judged by the file's extension.
    std::function<bool(const QString &path)> soundOnly;
};

struct CliRequests {
    QList<req::Request> requests;
    QString usageError; // a line that cannot become any request (join --out of another type, ...)
};

CliRequests requestsOf(const Request &command, const RequestSetup &setup);

// The extensions of files that hold sound only (".mp3", ".wav", ...).
bool isSoundFileName(const QString &path);

} // namespace qm::cli
