// What a conversion run's output keeps of its clip besides picture and sound (core/carryrules.h):
// the plan of the run, the step that puts the clip's subtitles and chapters into joined segments,
// the note on what the target cannot hold, and the check that the output holds what it should.
#include "operations/conversionrun.h"

#include "core/convertbuilder.h"
#include "core/pathrules.h"
#include "core/timerules.h"
#include "operations/backgroundwork.h"
#include "operations/carrycheck.h"
#include "platform/files.h"
#include "runner/jobtable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qm
{

using namespace conv;

void ConversionRun::planCarried()
{
    const bool laterStart = m_in.operation == Convert && m_in.partial && tryTimeSeconds(m_in.startText).value_or(0) > 0;
    m_carried = carry::planCarry(m_in.clip.carried, m_plan.outputExtension, isDeviceType(m_in.controls.convertType),
                                 laterStart);
    m_carryTemp.clear();
}

bool ConversionRun::writeCarriedFile(const carry::ChapterFile &file)
{
    if (file.path.isEmpty())
        return true;
    QFile f(file.path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(file.text) == file.text.size();
}

bool ConversionRun::carryAfterJoin(const JobEnd &joinEnd)
{
    const QString output = m_plan.outputPath;
    if (joinEnd.canceled || m_jobs.cancelFlag() || fileSize(output) < 2 || isErrorText(m_jobs.errorText()))
        return false;
    const bool partial = m_in.operation == Convert && m_in.partial;
    const double start = partial ? double(tryTimeSeconds(m_in.startText).value_or(0)) : 0.0;
    const double length = partial ? double(m_plan.durationSeconds) : -1.0;
    // Beside the output (a rename never crosses file systems), hidden, with the output's ending.
    const QFileInfo out(output);
    m_carryTemp = out.path() + QStringLiteral("/.") + out.completeBaseName() + QStringLiteral(".carry.") + out.suffix();
    const carry::AfterJoin step =
        carry::afterJoinCommand(ToolPaths{m_folders.toolFolder}, m_in.clip, m_in.clipPath, m_plan.outputExtension,
                                output, m_carryTemp, start, length, m_folders.extraToolFolder + QStringLiteral("carry-"));
    if (step.command.isEmpty()) {
        m_carryTemp.clear();
        return false;
    }
    if (!writeCarriedFile(step.chapters))
        return false;
    JobHandlers h;
    h.onComplete = [this, joinEnd, chapters = step.chapters.path](const JobEnd &end) {
        if (!chapters.isEmpty())
            QFile::remove(chapters);
        carryAfterJoinDone(end, joinEnd);
    };
    if (!m_jobs.startJob(jobname::JoinALLAfterConvert, step.command, h)) {
        m_carryTemp.clear();
        return false;
    }
    m_window.logInfo(QStringLiteral("Subtitles and chapters of the clip: ") + step.command.displayText());
    return true;
}

void ConversionRun::carryAfterJoinDone(const JobEnd &end, const JobEnd &joinEnd)
{
    const QString output = m_plan.outputPath;
    const bool made = !end.canceled && QFileInfo::exists(m_carryTemp) && fileSize(m_carryTemp) >= 2;
    // The joined output stays as it is when the step failed: the check says what it lacks.
    if (made && QFile::remove(output) && QFile::rename(m_carryTemp, output))
        m_window.logInfo(QStringLiteral("Subtitles and chapters put back into ") + output);
    if (QFile::exists(m_carryTemp))
        QFile::remove(m_carryTemp);
    m_carryTemp.clear();
    JobEnd joined = joinEnd;
    joined.canceled = joined.canceled || end.canceled;
    joinFinished(joined);
}

void ConversionRun::finishCarried(RunEnd e)
{
    if (!m_carried.lostNote.isEmpty())
        e.soundNote += QStringLiteral(" - ") + m_carried.lostNote;
    RunOutcome outcome = runOutcome(e);
    // What the output could not hold of the clip's tracks is one of its notes, not only row text.
    if (!m_carried.lostNote.isEmpty() && !outcome.failed && !outcome.notes.contains(m_carried.lostNote))
        outcome.notes << m_carried.lostNote;
    const bool promised = !m_carried.subtitles.isEmpty() || m_carried.creationTime;
    if (outcome.failed || !promised || e.canceled) {
        finishRun(outcome);
        return;
    }
    const QString tools = m_folders.toolFolder, path = e.outputPath;
    const carry::CarryPlan plan = m_carried;
    runInBackground<carry::OutputCarry>(
        this, [tools, path] { return readOutputCarry(tools, path); },
        [this, e, outcome, plan](const carry::OutputCarry &found) {
            const QString lost = carry::carryShortfall(plan, found);
            if (lost.isEmpty()) {
                finishRun(outcome);
                return;
            }
            // The pictures and sound are there: the file stays, the row says what it lacks.
            RunOutcome failed = abortOutcome(e.runId, lost, e.elapsed);
            failed.runRow.fullPath = e.outputPath;
            failed.runRow.size = e.outputSize;
            finishRun(failed);
        });
}

} // namespace qm
