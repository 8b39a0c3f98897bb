/*
 * Plans the copy of a clip into its own container as commands, without running anything.
 * planTrim() picks the sound option, the tool and the target, and keeps its input in the plan.
 * trimNeedsFrames() and planTrimCut() work from that plan, the latter describing a cut job based
 * on the clip's video packets. The cut writes to the plan's trim target, so a re-index step reads
 * the same file either way.
 */
#include "core/trimplan.h"

#include "core/textrules.h"
#include "core/timerules.h"

namespace qm
{

bool isTrim(int chosenCoreCount, const QString &sourceExtension, const QString &outputExtension)
{
    return chosenCoreCount != 1 && sourceExtension == outputExtension;
}

TrimPlan planTrim(const ToolPaths &tools, const TrimInput &in)
{
    TrimPlan plan;
    plan.input = in;
    plan.trimFile = in.extraToolFolder + QStringLiteral("trim") + in.outputExtension;

    // An interleaved Matroska source has its sound encoded to stereo AAC; one without the flag
    // falls through to the plain copy.
    if (patternMatch(QStringLiteral("(?i)mkv"), in.sourceExtension) && in.interleaved)
        plan.audioCopyOption = QStringLiteral(" -acodec aac -ac 2 ") + in.audioFrequencyOption +
                               in.audioBitrateOption + in.volumeOption;
    else if (patternMatch(QStringLiteral("(?i)wmv|asf"), in.sourceExtension))
        plan.audioCopyOption = QStringLiteral(" -acodec wmav2 ") + in.volumeOption;
    else
        plan.audioCopyOption = QStringLiteral(" -acodec copy ");

    plan.indexAfterTrim = patternMatch(QStringLiteral("(?i).asf|.wmv"), in.outputExtension);
    plan.trimTarget = plan.indexAfterTrim ? plan.trimFile : in.outputPath;

    // Matroska and VOB sources go through the 22900 build. The range stands before the input for
    // every source: after it, a stream copy drops every picture up to the next key frame.
    const bool late = patternMatch(QStringLiteral("(?i)mkv|vob"), in.sourceExtension);
    Command c = late ? tools.ffmpeg22900() : tools.ffmpeg24503Head();
    if (in.partial)
        c.options(in.partialClipOption);
    c.options(late || in.partial ? QStringLiteral(" -async 1 -i ") : QStringLiteral(" -i "))
        .path(in.clipPath);
    c.options(plan.audioCopyOption).options(QStringLiteral(" -vcodec copy "));
    c.options(carry::withCarried(QStringLiteral(" -sn "), in.carried, in.outputExtension));
    c.options(QStringLiteral(" -y ")).path(plan.trimTarget);
    plan.trimCommand = c;

    if (plan.indexAfterTrim) {
        // This reads the file that trimCommand writes, so it can run only after that command has
        // finished.
        Command idx = tools.mencoder31950();
        idx.arg(QStringLiteral("-idx")).path(plan.trimFile);
        idx.options(QStringLiteral(" -oac copy -ovc copy -o ")).path(in.outputPath);
        plan.indexCommand = idx;
    }
    return plan;
}

bool trimNeedsFrames(const TrimPlan &plan)
{
    const TrimInput &in = plan.input;
    // The remainder makes 360 count as unrotated, while -90 stays nonzero and counts as rotated.
    return in.partial || (in.rotation % 360 != 0 && !plan.indexAfterTrim &&
                          in.outputPath.endsWith(QLatin1String(".mkv"), Qt::CaseInsensitive));
}

std::optional<TrimRange> trimRange(const QString &partialClipOption)
{
    const QStringList words = partialClipOption.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const int ss = words.indexOf(QStringLiteral("-ss"));
    const int t = words.indexOf(QStringLiteral("-t"));
    if (ss < 0 || ss + 1 >= words.size())
        return std::nullopt;
    const std::optional<qint64> start = tryTimeSeconds(words.at(ss + 1));
    if (!start)
        return std::nullopt;
    TrimRange r;
    r.start = double(*start);
    bool ok = false;
    // The start is a clock text but the length is plain seconds: " -ss 00:01:00 -t 30 " gives 60
    // to 90. Without a positive number after -t the end stays -1.
    const double length = t >= 0 && t + 1 < words.size() ? words.at(t + 1).toDouble(&ok) : 0;
    if (ok && length > 0)
        r.end = r.start + length;
    return r;
}

TrimCut planTrimCut(const ToolPaths &tools, const TrimPlan &plan, const cut::ClipFrames &frames)
{
    const TrimInput &in = plan.input;
    const std::optional<TrimRange> range =
        in.partial ? trimRange(in.partialClipOption) : std::optional<TrimRange>{};
    cut::CutSpec spec;
    // The same choice of tool as in planTrim(); change both together, or the cut and the plain
    // trim use different builds.
    const bool late = patternMatch(QStringLiteral("(?i)mkv|vob"), in.sourceExtension);
    spec.head = late ? tools.ffmpeg22900() : tools.ffmpeg24503Head();
    spec.clipPath = in.clipPath;
    spec.outputPath = plan.trimTarget;
    spec.sourceExtension = in.sourceExtension;
    spec.inputOptions = QStringLiteral(" -async 1 ");
    spec.audioOption = plan.audioCopyOption;
    spec.trailOptions = carry::cutTrail(QStringLiteral(" -sn -y "), in.carried);
    // Without a range, 0 and -1 take in the whole clip, as a rotated clip going into Matroska
    // needs.
    spec.start = range ? range->start : 0;
    spec.end = range ? range->end : -1;
    spec.exact = in.exact;
    spec.workStem = in.extraToolFolder + QStringLiteral("cuttrim-");
    spec.rotation = in.rotation;
    spec.mkvmerge = tools.mkvmerge();
    TrimCut t;
    t.job = cut::planCut(frames, spec);
    // Only an exact cut gets a fallback, planned from the same spec and so for the same output
    // path.
    if (t.job.kind == cut::CutKind::Exact)
        t.fallback = cut::planKeyFrameCut(frames, spec, cut::kNoCleanJoin);
    // Uses the start the job settled on, not the one asked for, since a key-frame cut can begin
    // before the mark.
    const carry::CutCarry c =
        carry::cutCarry(in.carried, in.clipDuration, in.outputExtension, t.job.start, spec.end, spec.workStem);
    t.carried = carry::carryIntoCut(t.job, in.clipPath, c);
    // The fallback can start at another time than the exact cut, so what it carries is worked out
    // from its own start.
    if (t.fallback)
        carry::carryIntoCut(*t.fallback, in.clipPath,
                            carry::cutCarry(in.carried, in.clipDuration, in.outputExtension, t.fallback->start,
                                            spec.end, spec.workStem));
    return t;
}

} // namespace qm
