#include "core/trimplan.h"

#include "core/textrules.h"

namespace qm {

bool isTrim(int chosenCoreCount, const QString &sourceExtension, const QString &outputExtension)
{
    return chosenCoreCount != 1 && sourceExtension == outputExtension;
}

TrimPlan planTrim(const ToolPaths &tools, const TrimInput &in)
{
    TrimPlan plan;
    plan.trimFile = in.extraToolFolder + QStringLiteral("trim") + in.outputExtension;

    if (patternMatch(QStringLiteral("(?i)mkv"), in.sourceExtension) && in.interleaved)
        plan.audioCopyOption = QStringLiteral(" -acodec aac -ac 2 ") + in.audioFrequencyOption +
                               in.audioBitrateOption + in.volumeOption;
    else if (patternMatch(QStringLiteral("(?i)wmv|asf"), in.sourceExtension))
        plan.audioCopyOption = QStringLiteral(" -acodec wmav2 ") + in.volumeOption;
    else
        plan.audioCopyOption = QStringLiteral(" -acodec copy ");

    plan.indexAfterTrim = patternMatch(QStringLiteral("(?i).asf|.wmv"), in.outputExtension);
    plan.trimTarget = plan.indexAfterTrim ? plan.trimFile : in.outputPath;

    // Matroska and VOB sources go through the 22900 build with the range after the input.
    const bool late = patternMatch(QStringLiteral("(?i)mkv|vob"), in.sourceExtension);
    Command c;
    if (late) {
        c = tools.ffmpeg22900();
        c.options(QStringLiteral(" -async 1 -i ")).path(in.clipPath);
        c.options(in.partial ? in.partialClipOption : QStringLiteral(" -ss 00:00:00.001 -t 100000 "));
    } else {
        c = tools.ffmpeg24503Head();
        if (in.partial)
            c.options(in.partialClipOption).options(QStringLiteral(" -async 1 "));
        c.options(QStringLiteral(" -i ")).path(in.clipPath);
    }
    c.options(plan.audioCopyOption).options(QStringLiteral(" -vcodec copy -sn -y ")).path(plan.trimTarget);
    plan.trimCommand = c;

    if (plan.indexAfterTrim) {
        Command idx = tools.mencoder31950();
        idx.arg(QStringLiteral("-idx")).path(plan.trimFile);
        idx.options(QStringLiteral(" -oac copy -ovc copy -o ")).path(in.outputPath);
        plan.indexCommand = idx;
    }
    return plan;
}

}  // namespace qm
