#pragma once
// The log-on entry of "Run At Startup": an XDG autostart file
// $XDG_CONFIG_HOME/autostart/quillmoor.desktop (default ~/.config/autostart/) that starts the program
// from the real path of the running executable.

#include <QString>

namespace qm
{

QString autostartEntryPath();
// True when the entry is present.
bool autostartEntryExists();
// Writes the entry (atomically) so that it starts executable; icon is the application icon's path
// (may be empty). False when it could not be written.
bool writeAutostartEntry(const QString &executable, const QString &icon = QString());
// Removes the entry; true when it is gone afterwards.
bool removeAutostartEntry();

// One argument of a desktop entry's Exec key, quoted where it needs to be and escaped for the file:
// "/opt/my apps/quillmoor" -> "\"/opt/my apps/quillmoor\"", '%' doubled, '\' and '"', '`', '$' escaped.
QString desktopExecArgument(const QString &argument);

} // namespace qm
