#pragma once
// What recordings leave behind in the temp folder of the running test.

#include <QStringList>

namespace qmtest
{

// The temporary video and sound files of recordings ("Vid*.avi", "Aud*.mp3") in the temp folder.
QStringList recordingLeftovers();

} // namespace qmtest
