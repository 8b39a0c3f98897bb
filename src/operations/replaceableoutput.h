#pragma once
// A file the user agreed to replace ("... already exists! Replace now?"), held by its identity: a
// run writes its own output apart and only then moves it over the agreed file, and only while that
// name still holds that very file. So a failed run leaves the old file as it was, and a file that
// took the name meanwhile (another run's, the user's) is never removed.
//
//   const ClaimedFile agreed = replaceableFile(output, &why);  // before the run
//   ... the run writes `made` ...
//   moveIntoClaim(made, agreed);                             // false: the name holds another file

#include "platform/files.h"

#include <QString>

namespace qm
{

// The existing file at path as the file to replace (its device and inode); not claimed, with why,
// when it is no plain file, holds nothing (an empty name another run may have taken and not yet
// written), or another process is writing it.
ClaimedFile replaceableFile(const QString &path, QString *why);

} // namespace qm
