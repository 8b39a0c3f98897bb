/*
 * Turns the ticked clips of a join list into one command for the tool that fits their family, and
 * fills the rows that show the join while it waits, runs and ends. composeJoin settles the file
 * names, clip list and total size; the pending, monitor and finished rows read them back, so the
 * plan has to be composed first. Separately, streamFactsOf reads the facts of one clip from its
 * probe report, and firstDifference compares such facts to name the first clip that does not
 * match. No tool is started here: callers get commands, rows and texts back.
 */
#include "core/joinplan.h"

#include "core/pathrules.h"
#include "core/probereport.h"
#include "core/sizetext.h"

#include <QRegularExpression>

namespace qm::join
{

namespace
{

// The families left out have branches of their own in composeJoin; -1 matches none and ends in its
// last refusal.
bool usesMkvmerge(int family)
{
    return family == Avi || family == Mkv || family == Mp4 || family == ThreeGp;
}

// "." + the text after the last "." of a name; ".avi" when that says nothing.
QString extensionOf(const QString &name)
{
    // "clip" and "clip." both give ".avi", while "a.MKV" gives ".MKV" with its case kept.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot).trimmed();
    return ext.size() < 2 ? QStringLiteral(".avi") : ext;
}

} // namespace

// Case is ignored but the leading dot is required: ".MKV" gives Mkv, "mkv" gives -1.
int familyOfExtension(const QString &extension)
{
    const QString e = extension.toLower();
    if (e == QLatin1String(".avi"))
        return Avi;
    if (e == QLatin1String(".flv"))
        return Flv;
    if (e == QLatin1String(".mkv"))
        return Mkv;
    if (e == QLatin1String(".mp4") || e == QLatin1String(".m4v") || e == QLatin1String(".mov"))
        return Mp4;
    if (e == QLatin1String(".mpg") || e == QLatin1String(".mpeg"))
        return Mpg;
    if (e == QLatin1String(".wmv") || e == QLatin1String(".asf"))
        return Wmv;
    if (e == QLatin1String(".3gp") || e == QLatin1String(".3g2"))
        return ThreeGp;
    return -1;
}

JoinPlan composeJoin(const JoinInputs &in, const std::function<bool(const QString &)> &taken)
{
    JoinPlan plan;
    // Fewer than two rows must return here, because the code below reads the row at index 1. The
    // ticks are counted later.
    if (!in.joinTabShowing || in.rows.size() < 2 || !in.rowSelected) {
        plan.emptyReason = !in.joinTabShowing
                               ? QStringLiteral("The Join tab is not showing: nothing to join.")
                               : QStringLiteral("Pick a clip of the join list first: nothing to join.");
        return plan;
    }
    plan.joinExtension = extensionOf(in.rows.at(1).caption);
    plan.saveFolder = in.saveJoinExists ? in.saveJoinFolder : in.joinFolder;
    plan.nameBase = lastFolderName(in.joinFolder);
    if (plan.nameBase.isEmpty())
        plan.nameBase = QStringLiteral("File");
    // With the base "Trip" and the type ".avi", the name asked for is "Trip-Joined.avi"; taken
    // tells which paths are in use.
    plan.joinedFile =
        nextFreeName(plan.saveFolder + plan.nameBase + QStringLiteral("-Joined") + plan.joinExtension, false,
                     false, taken);
    plan.seekableCopy =
        nextFreeName(plan.saveFolder + plan.nameBase + QStringLiteral("-JoinSeekable") + plan.joinExtension,
                     false, false, taken);
    for (const JoinRow &row : in.rows) {
        if (!row.ticked)
            continue;
        // Plain concatenation, which relies on joinFolder ending with '/'.
        plan.clips << in.joinFolder + row.caption;
        // Text that is not a number converts to 0: the clip is still joined but adds nothing to
        // the total.
        plan.totalSize += row.sizeIn64.trimmed().toLongLong();
    }
    plan.count = int(plan.clips.size());
    plan.familyText = QString::number(in.family);
    // count and totalSize go back to 0 here, while clips and the file names stay filled, so
    // emptyReason is what tells that there is no join.
    if (plan.count < 2) {
        plan.count = 0;
        plan.totalSize = 0;
        plan.emptyReason = kTooFewMessage;
        return plan;
    }
    Command c;
    if (usesMkvmerge(in.family)) {
        c = in.tools.mkvmerge();
        // mkvmerge appends a file only when "+" stands before its name; without it, the later
        // clips would become parallel tracks instead of following the first. The shown text keeps
        // the "+" outside the quotes.
        c.path(plan.clips.first());
        for (int i = 1; i < plan.clips.size(); ++i)
            c.argShownAs(QStringLiteral("+") + plan.clips.at(i),
                         QStringLiteral("+\"") + plan.clips.at(i) + QLatin1Char('"'));
        c.arg(QStringLiteral("-o")).path(plan.joinedFile);
    } else if (in.family == Mpg || in.family == Wmv) {
        c = in.tools.mencoder31950();
        c.options(in.family == Mpg ? QStringLiteral(" -forceidx ") : QStringLiteral(" -idx "));
        for (const QString &clip : plan.clips)
            c.path(clip);
        // The video is copied, but the sound is encoded to MP3. Only this branch sets seekable,
        // which marks the join for the second pass of makeSeekableCommand.
        c.options(QStringLiteral(" -oac mp3lame -ovc copy -o ")).path(plan.joinedFile);
        plan.seekable = true;
    } else if (in.family == Flv) {
        // flvbind takes the output first and the clips after it, the reverse of the other two
        // tools.
        c = in.tools.flvbind();
        c.path(plan.joinedFile);
        for (const QString &clip : plan.clips)
            c.path(clip);
    } else {
        // Unlike the return for too few clips, this one leaves count and totalSize as they were
        // summed.
        plan.emptyReason = QStringLiteral("Choose the kind of clips to join first: nothing to join.");
        return plan;
    }
    // The command enters the plan only here, so the early returns leave it as it was constructed.
    plan.command = c;
    plan.log << c.displayText()
             << QStringLiteral("Total File = %1 Total Size = ").arg(plan.count) + sizeText(plan.totalSize);
    return plan;
}

Command makeSeekableCommand(const ToolPaths &tools, const QString &joinedFile, const QString &seekableCopy)
{
    // Both streams are copied, so this pass only rewrites the container. The two paths must
    // differ, since ffmpeg cannot write to the file it is reading.
    Command c = tools.ffmpeg24503Head();
    c.options(QStringLiteral(" -async 1 -i ")).path(joinedFile);
    c.options(QStringLiteral(" -acodec copy -vcodec copy ")).path(seekableCopy);
    return c;
}

FamilyNote familyNote(int family)
{
    if (family == Wmv)
        return {QStringLiteral(
                    "Note: All video files must have same specs (ie. Width & Heigh or WxH, codecs...Doesn't "
                    "really work as expected with this version! next version maybe.)"),
                QStringLiteral("asf and wmv files must have same specs.")};
    return {
        QStringLiteral(
            "Note: It's best for all video files to have same specs (ie. Width & Heigh or WxH, codecs...)"),
        QStringLiteral("Able to join videos regardless of frame dimesions")};
}

RowUpdate pendingRow(const JoinPlan &plan, int runId)
{
    RowUpdate r;
    r.runId = runId;
    r.remaining = QStringLiteral("PENDING");
    r.keepBar = true;
    r.fullPath = plan.joinedFile;
    // No output exists yet, so the row shows the summed size of the clips.
    r.size = plan.totalSize;
    r.outputInfo = QStringLiteral("Joining of %1 files").arg(plan.count);
    return r;
}

std::optional<RowUpdate> monitorStep(const JoinPlan &plan, int family, int runId, bool exists, bool locked,
                                     qint64 current, const QString &elapsed)
{
    RowUpdate r;
    r.runId = runId;
    r.keepBar = true;
    r.fullPath = plan.joinedFile;
    r.elapsed = elapsed;
    // This comes before the file checks, so an flv join gets its message on each step, even with
    // no file there yet, and never a size or percent.
    if (family == Flv) {
        r.outputInfo =
            QStringLiteral("Please wait since .flv files joining won't show much of visual indication... "
                           "Processing total of %1 files in Join List.")
                .arg(plan.count);
        return r;
    }
    if (!exists || !locked || current <= 0)
        return std::nullopt;
    const qint64 left = plan.totalSize - current;
    // With 4000 bytes of clips and 1000 written, 3000 remain and the row shows 25%. A joined file
    // can outgrow its clips through container overhead, so the rest stops at 0.
    r.remaining = sizeText(left > 0 ? left : 0);
    const qint64 percent =
        plan.totalSize > 0 ? roundHalfEven(double(current) / double(plan.totalSize) * 100.0) : 0;
    r.progressText = QString::number(percent) + QLatin1Char('%');
    r.size = current;
    r.outputInfo = QStringLiteral("Processing total of %1 files in Join List.").arg(plan.count);
    return r;
}

RowUpdate finishedRow(const JoinPlan &plan, int runId, qint64 size, const QString &elapsed)
{
    RowUpdate r;
    r.runId = runId;
    r.remaining = QStringLiteral("0");
    r.progressText = QStringLiteral("100%");
    r.keepBar = true;
    r.fullPath = plan.joinedFile;
    // The size passed in for the finished file, not the sum of the clips.
    r.size = size;
    r.outputInfo = QStringLiteral("Completed total of %1 files in Join List. [").arg(plan.count) +
                   plan.joinedFile + QStringLiteral(" [") + sizeText(size) +
                   QStringLiteral("] - DoubleClick on the filename to view");
    r.elapsed = elapsed;
    return r;
}

RowUpdate failedRow(const JoinPlan &, int runId, const QString &reason, const QString &elapsed)
{
    // Neither fullPath nor size is set, so the row points to no output file.
    RowUpdate r;
    r.runId = runId;
    r.remaining = QStringLiteral("Failed!");
    r.progressText = QStringLiteral("0%");
    r.keepBar = true;
    r.outputInfo = reason;
    r.elapsed = elapsed;
    return r;
}

StreamFacts streamFactsOf(const QStringList &probeReport)
{
    StreamFacts f;
    // "Video: h264 (High), yuv420p" gives "h264", and "48000 Hz, stereo, fltp" gives "48000" and
    // "stereo". The rate is the first number followed by fps or tbr, so tbr serves where a line
    // has no fps before it.
    static const QRegularExpression codec(QStringLiteral("(?:Video|Audio): ([^ ,]+)"));
    static const QRegularExpression fps(QStringLiteral("([0-9.]+) (?:fps|tbr)"));
    static const QRegularExpression hz(QStringLiteral("([0-9]+) Hz, ([^,]+)"));
    bool video = false, audio = false, inFirstVideo = false;
    for (const QString &line : probeReport) {
        // The output section lists streams again; reading on could take its facts for the clip's.
        if (line.contains(QLatin1String("Output #")))
            break;
        if (!line.contains(QLatin1String("Stream #"))) {
            // The rotation stands on a line below its stream's own, so it is looked for only until
            // the next stream line.
            if (inFirstVideo)
                if (const std::optional<int> r = displayRotationOf(line))
                    f.rotation = *r;
            continue;
        }
        inFirstVideo = false;
        // Only the first video and the first audio stream count; later ones, such as a cover
        // picture, are passed over.
        if (!video && line.contains(QLatin1String("Video:"))) {
            video = true;
            inFirstVideo = true;
            f.videoCodec = codec.match(line).captured(1);
            f.frameSize = frameSizeOf(line);
            f.frameRate = fps.match(line).captured(1);
        } else if (!audio && line.contains(QLatin1String("Audio:"))) {
            audio = true;
            f.audioCodec = codec.match(line).captured(1);
            const QRegularExpressionMatch m = hz.match(line);
            f.audioRate = m.captured(1);
            f.channels = m.captured(2).trimmed();
        }
    }
    return f;
}

namespace
{

QString videoText(const StreamFacts &f, bool withRate, bool withRotation)
{
    if (f.videoCodec.isEmpty())
        return QStringLiteral("no video");
    // A missing frame size leaves out its space too, so the text starts with the codec.
    QString t = (f.frameSize.isEmpty() ? QString() : f.frameSize + QLatin1Char(' ')) + f.videoCodec;
    if (withRate)
        t += QLatin1Char(' ') + f.frameRate + QStringLiteral(" fps");
    if (withRotation)
        t += f.rotation == 0 ? QStringLiteral(" upright")
                             : QStringLiteral(" rotated %1 degrees").arg(f.rotation);
    return t;
}

QString audioText(const StreamFacts &f)
{
    if (f.audioCodec.isEmpty())
        return QStringLiteral("no sound");
    return QStringLiteral("sound %1 %2 Hz %3").arg(f.audioCodec, f.audioRate, f.channels);
}

} // namespace

QString firstDifference(const QList<QPair<QString, StreamFacts>> &clips)
{
    if (clips.size() < 2)
        return {};
    const auto &[firstName, first] = clips.first();
    for (int i = 1; i < clips.size(); ++i) {
        const auto &[name, f] = clips.at(i);
        QString mine, theirs;
        // The facts are compared as text, so "25" and "25.00" would differ. Sound is looked at
        // only when the picture facts agree.
        if (f.videoCodec != first.videoCodec || f.frameSize != first.frameSize ||
            f.frameRate != first.frameRate || f.rotation != first.rotation) {
            // The text adds only what sets the clips apart. At the same size and codec, 30 against
            // 25 gives "30 fps" and "25 fps"; rotation is named only when the rate agrees too, and
            // must then be the difference.
            const bool same = f.videoCodec == first.videoCodec && f.frameSize == first.frameSize;
            const bool rate = same && f.frameRate != first.frameRate;
            const bool rotation = same && !rate;
            mine = videoText(f, rate, rotation);
            theirs = videoText(first, rate, rotation);
        } else if (f.audioCodec != first.audioCodec || f.audioRate != first.audioRate ||
                   f.channels != first.channels) {
            mine = audioText(f);
            theirs = audioText(first);
        } else {
            continue;
        }
        return name + QStringLiteral(": ") + mine + QStringLiteral(" differs from ") + firstName +
               QStringLiteral(": ") + theirs;
    }
    return {};
}

} // namespace qm::join
