// makemkvcon for DVD folders and drives: "info" lists the titles from lsdvd, "mkv" saves one title
// with mplayer's stream dump and mkvmerge. (ffmpeg cannot read a DVD title: the VOB files of a
// title set may hold several titles.)
#include "adapters.h"
#include "toolargs.h"
#include "toolrun.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qmtools
{

namespace
{

bool nonEmptyFile(const std::string &path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// The titles of the disc, or an empty list after a message.
std::vector<DvdTitle> readTitles(const std::string &lsdvd, const std::string &root)
{
    std::string report;
    RunSpec spec{lsdvd, {root}};
    spec.quiet = true; // libdvdread's complaints; its "No css library" banner is dropped too
    spec.lines.push_back({1, [&report](const std::string &line) { report += line + "\n"; }});
    runTool(spec);
    return parseLsdvd(report);
}

int saveTitle(const MakemkvRequest &req, const std::string &root, const DvdTitle &title)
{
    const std::string mplayer = findTool("mplayer");
    if (mplayer.empty())
        return toolMissing("mplayer", "mplayer");
    const std::string mkvmerge = findTool("mkvmerge");
    if (mkvmerge.empty())
        return toolMissing("mkvmerge", "mkvtoolnix");
    std::string folder = req.saveFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string target = folder + "/" + makemkvFileName(req.title);
    const std::string dump = sideFile(target, "makemkv", ".vob");

    writeLine("Saving title " + req.title + " into " + target);
    RunSpec dumpSpec{mplayer,
                     {"-really-quiet", "-noconfig", "all", "-nolirc", "dvd://" + std::to_string(title.number),
                      "-dvd-device", root, "-dumpstream", "-dumpfile", dump}};
    dumpSpec.quiet = true; // its banner and lirc complaints; the result is judged by the file
    runTool(dumpSpec);
    if (!dryRun() && !nonEmptyFile(dump)) {
        ::unlink(dump.c_str());
        return fail("Failed to save title " + req.title + ": the title could not be read from " + req.source);
    }
    const int rc = runTool({mkvmerge, {"-q", "-o", target, dump}});
    ::unlink(dump.c_str());
    if (dryRun())
        return rc;
    if (rc >= 2 || !nonEmptyFile(target))
        return fail("Failed to save title " + req.title + " into " + target);
    writeLine("Copy complete. 1 titles saved.");
    return 0;
}

} // namespace

int runMakemkvconAdapter(const Args &args)
{
    const MakemkvRequest req = parseMakemkvArgs(args);
    if (!req.error.empty())
        return fail(req.error, 2);
    const std::string lsdvd = findTool("lsdvd");
    if (lsdvd.empty())
        return toolMissing("lsdvd", "lsdvd");
    const std::string root = dvdRoot(req.source);
    const std::vector<DvdTitle> titles = readTitles(lsdvd, root);
    if (titles.empty() && !dryRun())
        return fail("no DVD titles found in " + req.source);
    if (req.command == "info") {
        for (const DvdTitle &t : titles)
            writeLine(makemkvTitleLine(t));
        writeLine("Total " + std::to_string(titles.size()) + " titles");
        return 0;
    }
    const size_t index = static_cast<size_t>(std::stoi(req.title));
    if (dryRun())
        return saveTitle(req, root, DvdTitle{static_cast<int>(index) + 1});
    if (index >= titles.size())
        return fail("title " + req.title + " not found: the disc has " + std::to_string(titles.size()) +
                    " titles");
    return saveTitle(req, root, titles[index]);
}

} // namespace qmtools
