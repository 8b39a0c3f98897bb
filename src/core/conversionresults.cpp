/*
 * Judges how a finished run ended and words the result for the run row, the message row and the
 * notes. runOutcome looks for failure first, then for a kept file whose tools printed errors, and
 * last for plain success; the first match decides. The text searches in the middle of the file
 * supply the failure's reason, and the row builders at the top turn it into cells. Nothing is
 * deleted or displayed here: the caller acts on the returned RunOutcome, including its
 * deleteOutput flag. abortOutcome serves runs that have only a reason to report and no RunEnd.
 */
#include "core/conversionresults.h"

#include "core/probereport.h"
#include "core/textrules.h"

#include <QFileInfo>

namespace qm::conv {

namespace {

const QString kDoubleClick = QStringLiteral(" - DoubleClick on the filename to view");

// Common base of the kept and the failed row. It assumes success with a full bar, so failedRow has
// to set moveBar and percent back.
RowUpdate finishedRow(const RunEnd &end)
{
    RowUpdate r;
    r.runId = end.runId;
    r.keepBar = false;
    r.moveBar = true;
    r.percent = 100;
    r.elapsed = end.elapsed;
    return r;
}

// The run row of an output that is kept: "Done", "100%", its path and size.
RowUpdate doneRow(const RunEnd &end, const QString &info)
{
    RowUpdate r = finishedRow(end);
    r.remaining = kDoneWord;
    r.progressText = QStringLiteral("100%");
    r.fullPath = end.outputPath;
    r.size = end.outputSize;
    r.outputInfo = info;
    return r;
}

// The run row of an output that is deleted.
RowUpdate failedRow(const RunEnd &end, const QString &info, const QString &elapsed)
{
    RowUpdate r = finishedRow(end);
    r.remaining = kFailedWord;
    r.progressText = QStringLiteral("0%");
    r.moveBar = false;
    r.percent = 0;
    r.size = 0;  // nothing was kept: the Size cell stays empty
    r.outputInfo = info;
    r.elapsed = elapsed;
    return r;
}

// Addresses the separate message row through kMessageRowId, so it can go out beside the run row
// without overwriting it.
RowUpdate failureMessageRow(const QString &coreErrorText)
{
    RowUpdate m;
    m.runId = kMessageRowId;
    m.remaining = QStringLiteral("-");
    m.progressText = QStringLiteral("-");
    m.outputInfo = QStringLiteral("Some failures occured - ") + coreErrorText;
    m.elapsed = QStringLiteral("-");
    return m;
}

// The trim reports the clip's own runtime text, the other two finishers the run's duration text.
// soundNote is appended as it stands because it already begins with its " - " separator, while
// end.note gets one here.
QString completedText(const RunEnd &end)
{
    switch (end.finisher) {
    case Finisher::ShortClip:
        return QStringLiteral("Completed [") + end.runDurationText + QStringLiteral("] - Frame size: ") +
               end.frameSizeText + end.soundNote + kDoubleClick;
    case Finisher::Trim:
        return QStringLiteral("Completed [") + end.clipRuntimeText + QStringLiteral("] - Frame size: ") +
               end.frameSizeText + end.soundNote + kTrimNote + kDoubleClick +
               (end.note.isEmpty() ? QString() : QStringLiteral(" - ") + end.note);
    case Finisher::SegmentJoin:
        return QStringLiteral("Completed [") + end.runDurationText + QStringLiteral("] - Frame size:") +
               end.frameSizeText + end.soundNote + kDoubleClick +
               (end.note.isEmpty() ? QString() : QStringLiteral(" - ") + end.note);
    }
    // Reached only when the finisher matches none of the cases above.
    return {};
}

// Used for a file that was kept although its tools printed errors. The trim never gets here,
// because runOutcome excludes it from toolError.
QString someFailuresText(const RunEnd &end)
{
    const QString may = end.finisher == Finisher::SegmentJoin ? QStringLiteral("May or May not work ! [")
                                                              : QStringLiteral("May or may not work ! [");
    return QStringLiteral("Some failures occured. ") + may + end.runDurationText + QStringLiteral("] - Frame size:") +
           end.frameSizeText + end.soundNote + kDoubleClick;
}

}  // namespace

// Compares the clip's sound with the output's and returns text that starts with " - ", ready to
// append, or nothing when there is nothing to say. Three tracks reduced to one in an .mp4 give " -
// 1 of 3 sound tracks kept (MP4 takes one)". runOutcome later searches this text for " of " and
// "mixed down", so a change of wording here has to be matched there.
QString soundKeptNote(int clipTracks, int clipChannels, int outputTracks, int outputChannels,
                      const QString &outputPath)
{
    if (outputTracks < 1)
        return {};
    QStringList notes;
    if (clipTracks > 1) {
        if (outputTracks >= clipTracks) {
            notes << QStringLiteral("%1 sound tracks kept").arg(clipTracks);
        } else {
            const QString container = QFileInfo(outputPath).suffix().toUpper();
            notes << QStringLiteral("%1 of %2 sound tracks kept (%3 takes %4)")
                         .arg(outputTracks)
                         .arg(clipTracks)
                         .arg(container,
                              outputTracks == 1 ? QStringLiteral("one") : QString::number(outputTracks));
        }
    }
    // Mono and stereo clips get no channel note; from three channels up, the note says whether the
    // layout was kept or reduced.
    if (clipChannels > 2) {
        notes << (outputChannels >= clipChannels ? channelsName(clipChannels) + QStringLiteral(" sound kept")
                                                 : channelsName(clipChannels) + QStringLiteral(" sound mixed down to ") +
                                                       channelsName(outputChannels));
    }
    return notes.isEmpty() ? QString() : QStringLiteral(" - ") + notes.join(QStringLiteral(" - "));
}

// Up to four characters count as no error, so a stray line break or similar remnant in the
// captured text does not mark a run as failed. The text is not trimmed first, so blanks count
// towards the length.
bool isErrorText(const QString &text)
{
    return text.size() > 4;
}

// Catches an output that passes the size test although nothing was encoded, for instance a file
// holding only container headers.
bool reportsEmptyOutput(const QStringList &jobText)
{
    for (const QString &line : jobText)
        if (line.contains(QLatin1String("Output file is empty")))
            return true;
    return false;
}

namespace {

// The last line naming a cause the user can act on (a file that cannot be read or written); a clip
// the tool cannot decode is said in the user's words.
QString specificCause(const QStringList &jobText)
{
    // "Invalid data" has to stay first: the search below compares with causes.first() to swap the
    // tool's line for kUnreadableClipReason.
    static const QStringList causes = {QStringLiteral("Invalid data"), QStringLiteral("No such file"),
                                       QStringLiteral("Permission denied"), QStringLiteral("Not a directory"),
                                       QStringLiteral("Read-only"), QStringLiteral("No space left"),
                                       QStringLiteral("Output file is empty")};
    // Walks backwards so that the latest matching line wins over earlier ones.
    for (auto it = jobText.crbegin(); it != jobText.crend(); ++it)
        for (const QString &c : causes)
            if (it->contains(c))
                return c == causes.first() ? kUnreadableClipReason : it->trimmed();
    return {};
}

}  // namespace

// Returns the reason a write failed, or an empty string. Two passes run over the same lines: a
// full disk or used-up quota found on any line wins over the general write errors, even those
// printed later. So a line ending in "No space left on device" gives kDiskFullReason although
// "Error writing trailer" follows it.
QString writeFailure(const QStringList &jobText, const QString &errorText)
{
    // The system's words end the line (ffmpeg and MEncoder: "No space left on device", mkvmerge:
    // "No space left to write to"), so a file whose name holds them says nothing.
    static const char *const full[] = {"No space left on device", "No space left to write to", "Disk quota exceeded"};
    // Matched anywhere in a line and with exact case, unlike the disk-full phrases, which must end
    // it.
    static const char *const writeErrors[] = {"Error writing trailer", "Could not write header",
                                              "av_interleaved_write_frame()", "Error submitting a packet to the muxer",
                                              "Input/output error", "File too large", "Error writing",
                                              "Error closing file"};
    QStringList lines;
    // runOutcome passes both error texts joined by a line break, so splitting here lets each of
    // their lines be judged separately.
    for (const QString &line : jobText + errorText.split(QLatin1Char('\n'))) {
        // The tool's report of its files names them: what a name holds is no error.
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("Input #")) || t.startsWith(QLatin1String("Output #")) ||
            t.contains(QLatin1String(" from '")) || t.contains(QLatin1String(" to '")))
            continue;
        // Stored trimmed, because the endsWith test below would miss a phrase followed by blanks
        // or a carriage return.
        lines << t;
    }
    for (const QString &line : std::as_const(lines))
        for (const char *f : full)
            if (line.endsWith(QLatin1String(f)) || line.endsWith(QLatin1String(f) + QLatin1Char('.')))
                return kDiskFullReason;
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        for (const char *w : writeErrors)
            if (it->contains(QLatin1String(w)))
                return QStringLiteral("the output could not be written: ") + it->trimmed();
    return {};
}

// Always returns some text, from the most to the least telling: a specific cause, the last line
// with an error marker, the last non-empty line, then a fixed sentence. For "Error opening filter"
// followed by "Exiting", the first line is returned because the second has no marker.
QString failureReason(const QStringList &jobText)
{
    if (const QString cause = specificCause(jobText); !cause.isEmpty())
        return cause;
    // Matching is case-sensitive, hence both "Error" and "error".
    static const QStringList markers = {
        QStringLiteral("Error"),         QStringLiteral("error"),       QStringLiteral("Invalid"),
        QStringLiteral("No such file"),  QStringLiteral("Permission denied"), QStringLiteral("Output file is empty"),
        QStringLiteral("Cannot open"),   QStringLiteral("not found"),   QStringLiteral("failed"),
        QStringLiteral("Read-only"),     QStringLiteral("No space left")};
    QString lastLine;
    for (auto it = jobText.crbegin(); it != jobText.crend(); ++it) {
        const QString line = it->trimmed();
        if (line.isEmpty())
            continue;
        // The walk goes backwards, so the first non-empty line met is the last one printed; it is
        // set once and kept as the fallback.
        if (lastLine.isEmpty())
            lastLine = line;
        for (const QString &m : markers)
            if (line.contains(m))
                return line;
    }
    return lastLine.isEmpty() ? QStringLiteral("the tool wrote no output") : lastLine;
}

// Maps the end of a run to its outcome. Cancel, a missing or empty output, a write failure and a
// shortfall each fail the run and mark the output for deletion; tool errors alone do not.
RunOutcome runOutcome(const RunEnd &end)
{
    RunOutcome out;
    // The trim only logs what its tools printed; the other jobs keep a file they wrote with a note.
    const bool toolError = end.finisher != Finisher::Trim &&
                           (isErrorText(end.errorText) ||
                            (end.finisher == Finisher::SegmentJoin && isErrorText(end.coreErrorText)));
    // A file of 0 or 1 bytes counts as not written.
    const bool tooSmall = end.outputSize < 2;
    const bool wroteNothing = reportsEmptyOutput(end.jobText);
    // A cancelled run is not searched for write errors, since cancelling is already its reason.
    const QString notWritten =
        end.canceled ? QString() : writeFailure(end.jobText, end.errorText + QLatin1Char('\n') + end.coreErrorText);

    if (end.canceled || tooSmall || wroteNothing || !notWritten.isEmpty() || !end.shortfall.isEmpty()) {
        out.failed = true;
        out.result = kFailedWord;
        out.deleteOutput = true;
        // The order sets which explanation wins when several apply. The shortfall is passed over
        // for an output that is too small, because the tool's own message then explains more than
        // a missing length would.
        if (end.canceled)
            out.reason = kCanceledReason;
        else if (!notWritten.isEmpty())
            out.reason = notWritten;
        else if (!end.shortfall.isEmpty() && !tooSmall)
            out.reason = end.shortfall;
        else if (const QString cause = specificCause(end.jobText); !cause.isEmpty())
            out.reason = cause;
        else if (isErrorText(end.errorText))
            out.reason = end.errorText;
        else if (end.finisher == Finisher::SegmentJoin && isErrorText(end.coreErrorText))
            out.reason = end.coreErrorText;
        else
            out.reason = failureReason(end.jobText);
        // Decides whether the general failure phrase joins the text: a recognised cause stands on
        // its own. In the branches that use it, out.reason is that same cause, as write failures
        // and shortfalls are handled before them.
        const bool knownCause = !end.canceled && !specificCause(end.jobText).isEmpty();
        QString info;
        if (end.canceled)
            info = kCanceledReason + QStringLiteral(" - the unfinished output was deleted");
        else if (!notWritten.isEmpty() || (!end.shortfall.isEmpty() && !tooSmall))
            info = out.reason + QStringLiteral(" - the output was deleted");
        else if (end.finisher == Finisher::Trim)
            info = QStringLiteral("Cut or trim failed: ") + out.reason +
                   (knownCause ? QString() : QStringLiteral(" - ") + kOhCrapText);
        else
            info = knownCause ? out.reason : kOhCrapText + QStringLiteral(" [") + out.reason + QStringLiteral("]");
        // Only the short-clip run prefers the monitor's elapsed time, and falls back to the run's
        // own when that is empty.
        const QString elapsed =
            end.finisher == Finisher::ShortClip && !end.monitorElapsed.isEmpty() ? end.monitorElapsed : end.elapsed;
        out.runRow = failedRow(end, info, elapsed);
        // The core error text takes precedence here even when the run row gives another reason, so
        // the two rows can differ.
        RowUpdate m = failureMessageRow(isErrorText(end.coreErrorText) ? end.coreErrorText : out.reason);
        out.messageRow = m;
        return out;
    }

    out.result = kDoneWord;
    // The output has passed every failure test by now, so errors printed by the tools only
    // downgrade the wording. This branch returns before any notes are collected.
    if (toolError) {
        // The tool printed errors but wrote a file: kept, with a note.
        out.runRow = doneRow(end, someFailuresText(end));
        out.messageRow = failureMessageRow(end.coreErrorText);
        out.reason = isErrorText(end.errorText) ? end.errorText : end.coreErrorText;
        return out;
    }

    QString info = completedText(end);
    if (end.soundReplace && end.finisher != Finisher::Trim)
        info += kSoundReplaceNotYet;
    for (const QString &n : end.notes)
        info += QStringLiteral(" - ") + n;
    // The notes end up in this order: end.note, end.notes, then sound losses. Splitting soundNote
    // at " - " keeps a part such as "1 of 3 sound tracks kept (MP4 takes one)" and passes over "3
    // sound tracks kept", which reports no loss.
    out.notes = end.notes;
    if (!end.note.isEmpty())
        out.notes.prepend(end.note);
    // Sound the output could not keep as the clip has it is said with the notes too.
    for (const QString &part : end.soundNote.split(QStringLiteral(" - "), Qt::SkipEmptyParts))
        if (part.contains(QLatin1String(" of ")) || part.contains(QLatin1String("mixed down")))
            out.notes << part;
    out.runRow = doneRow(end, info);
    // A joined run replaces the message row's cells, while the other finishers hand back only its
    // info text.
    if (end.finisher == Finisher::SegmentJoin) {
        RowUpdate m;
        m.runId = kMessageRowId;
        m.remaining = QStringLiteral("Success!");
        m.outputInfo = QStringLiteral("Idle");
        out.messageRow = m;
    } else {
        out.messageInfo = QStringLiteral("Idle");
    }
    return out;
}

// Builds the failed outcome directly from a reason, without the checks of runOutcome. It leaves
// deleteOutput untouched, and the same reason goes into both rows.
RunOutcome abortOutcome(int runId, const QString &reason, const QString &elapsed)
{
    RunOutcome out;
    out.failed = true;
    out.result = kFailedWord;
    out.reason = reason;
    out.runRow.runId = runId;
    out.runRow.remaining = kFailedWord;
    out.runRow.progressText = QStringLiteral("0%");
    out.runRow.keepBar = false;
    out.runRow.outputInfo = reason;
    out.runRow.elapsed = elapsed;
    out.messageRow = failureMessageRow(reason);
    return out;
}

}  // namespace qm::conv
