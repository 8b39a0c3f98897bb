#pragma once
// At start: what programs that are no longer running left unfinished (a crash, the out-of-memory
// killer, a log-out that killed the session) is cleared, and the lines saying so are returned for the
// message line. See platform/workjournalfile.h.
//
// Main thread only.

#include "core/workjournal.h"
#include "platform/startupstate.h"

#include <QStringList>

namespace qm
{

// The folders the clearing may act in: the program's own (the extra tool folder and everything under
// "zStore"), the save folders of the settings and of the recent-folder lists, and the temp folder (a
// recording's temporary files only).
journal::Folders leftoverFolders(const StartupState &state);

// Clears the left work and returns one line per run that was cut short (none when there was none).
QStringList clearLeftoverWorkAtStart(const StartupState &state);

} // namespace qm
