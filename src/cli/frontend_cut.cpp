// The cut command: the part of one clip between two marks, in the clip's own type and without
// re-encoding, through the converter's trim (a conversion into the clip's type on several cores).
#include "cli/clihost.h"
#include "cli/frontend.h"
#include "core/convertoptions.h"
#include "core/pathrules.h"
#include "core/timerules.h"
#include "operations/conversionrun.h"

#include <QDir>

namespace qm::cli
{

int Frontend::cut()
{
    const QString save = saveFolder();
    if (save.isEmpty())
        return kSomeFailed;
    makeConverter();
    const QString path = QDir::current().absoluteFilePath(m_req.files.first());
    const std::optional<FileFacts> facts = inputFacts(path);
    if (!facts)
        return exitStatus();
    // The part keeps the clip's type exactly as it is named: the trim takes the clip's extension.
    const QString type = extensionOf(path);
    if (!convertTypeItems().contains(type.toLower())) {
        failJob(m_printer->job(QStringLiteral("cut|") + path, path), path, QString(),
                QStringLiteral("a %1 clip cannot be cut into its own type; convert it instead")
                    .arg(type.isEmpty() ? QStringLiteral("nameless") : type));
        return exitStatus();
    }
    const qint64 start = m_req.startSeconds.value_or(0);
    if (start >= facts->clip.durationSeconds) {
        failJob(m_printer->job(QStringLiteral("cut|") + path, path), path, QString(),
                QStringLiteral("--start %1 is past the end of the clip (%2)")
                    .arg(timeText(start), facts->clip.durationText));
        return exitStatus();
    }
    baseInputs(path, *facts, save);
    conv::ConversionInputs &in = m_host->in;
    in.controls.convertType = type;
    in.controls.sizeFavor = m_req.sizeFavor;
    in.controls.framePreset = m_req.framePreset;
    in.chosenCoreCount = 2; // a conversion into the clip's own type on several cores is its trim
    in.exactCut = m_req.exact;
    runConversion(path, applyRange(path, *facts));
    return exitStatus();
}

} // namespace qm::cli
