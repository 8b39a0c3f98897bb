#pragma once
// Process plumbing shared by every adapter: finding the real tool, running it with no shell,
// forwarding SIGTERM/SIGINT/SIGHUP to it (SIGKILL when it ignores them), stopping it when the
// program that started the adapter is gone, and reading lines from
// its standard output or from an extra pipe while it runs. Single-threaded, except that several
// threads may each run a quiet tool with runTool at once (the adapter's own stop waits for them).

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qmtools
{

// The name the adapter was called by (ffmpeg24503, mkvmerge, ...), for messages.
const std::string &adapterName();
void setAdapterName(const std::string &name);

// Writes one line, ending with "\n", to standard output in a single write.
void writeLine(const std::string &line);
// "<adapter>: <text>" on standard output; returns code, for `return fail(...)`.
int fail(const std::string &text, int code = 1);

// The real tool's path on the search path, skipping the adapter's own folder and any file that
// is this adapter itself; empty when there is none.
std::string findTool(const std::string &name);
// Prints that the real tool is missing and returns 127.
int toolMissing(const std::string &name, const std::string &package);

// The folder this adapter program lies in (where its other names are), without trailing '/'.
std::string adapterFolder();

// Must be called once at start: from then on SIGTERM, SIGINT and SIGHUP are forwarded to the
// running tool, and no further tool is started. The adapter also gets SIGTERM when the process that
// started it ends (a crash of the program included); the tool, and everything in the adapter's
// process group, is then stopped at once and killed a second later if it has not ended.
void installSignalForwarding();
// True once a stop signal arrived.
bool stopRequested();
// The exit code for an adapter ended by a signal (128 + signal).
int stoppedExitCode();

// QM_ADAPTER_DRYRUN set: every run prints the tool's name and arguments instead of running it
// ("exec <name>" then one "arg <value>" line per argument) and returns 0.
bool dryRun();

// A pipe from one of the tool's descriptors (1 standard output, 2 standard error, 3 and up an
// extra one) whose complete lines go to onLine, without their line ends.
struct LineSource {
    int childFd = 1;
    std::function<void(const std::string &line)> onLine;
};

struct RunSpec {
    RunSpec() = default;
    RunSpec(std::string program_, std::vector<std::string> args_)
        : program(std::move(program_)), args(std::move(args_))
    {
    }
    std::string program;           // full path of the real tool
    std::vector<std::string> args; // without the program name
    std::vector<LineSource> lines; // descriptors not listed here are the adapter's own
    bool quiet = false;            // standard output and error, when not listed, to /dev/null
};

// Runs the tool to its end. Returns its exit code, 128 + signal when a signal ended it, or -1
// (after a message) when it could not be started.
int runTool(const RunSpec &spec);

// Folder and file-name helpers.
std::string folderOf(const std::string &path); // "" for a bare name, else with no trailing '/'
std::string fileNameOf(const std::string &path);
std::string extensionOf(const std::string &path); // lower case, with the dot; "" when none
std::string absolutePath(const std::string &path);

// A path for an intermediate file beside target: same folder, hidden name, given ending.
std::string sideFile(const std::string &target, const std::string &tag, const std::string &ending);

} // namespace qmtools
