// The tool adapters: one program installed under every tool name the program calls; it acts as
// the tool whose name it was started by. "qm-adapter <name> <arguments>" does the same.
#include "adapters.h"
#include "toolrun.h"

#include <map>

using namespace qmtools;

int main(int argc, char **argv)
{
    Args args(argv + 1, argv + argc);
    std::string name = fileNameOf(argc > 0 ? argv[0] : "");
    if (name == "qm-adapter" && !args.empty()) {
        name = args.front();
        args.erase(args.begin());
    }
    setAdapterName(name);
    installSignalForwarding();

    static const std::map<std::string, int (*)(const Args &)> adapters = {
        {"ffmpeg24503", [](const Args &a) { return runFfmpegAdapter(a, false); }},
        {"ffmpeg22900", [](const Args &a) { return runFfmpegAdapter(a, true); }},
        {"mencoder31950", runMencoderAdapter},
        {"mplayer31950", runMplayerAdapter},
        {"win-bash", runWinBashAdapter},
        {"mkvmerge", runMkvmergeAdapter},
        {"flvbind", runFlvbindAdapter},
        {"makemkvcon", runMakemkvconAdapter},
    };
    const auto it = adapters.find(name);
    if (it == adapters.end())
        return fail("unknown tool name \"" + name + "\"", 2);
    return it->second(args);
}
