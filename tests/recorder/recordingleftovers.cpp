/*
 * Matches plain files directly in the startup state's temp folder, looking afresh at each call.
 */
#include "recordingleftovers.h"

#include "platform/startupstate.h"

#include <QDir>

namespace qmtest
{

QStringList recordingLeftovers()
{
    return QDir(qm::startupState().tempFolder)
        .entryList({QStringLiteral("Vid*.avi"), QStringLiteral("Aud*.mp3")}, QDir::Files);
}

} // namespace qmtest
