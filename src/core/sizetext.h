#pragma once
// `size text`: a byte count as the desktop's file dialogs of the original platform show it.

#include <QString>

namespace qm
{

// Below 1024: "N bytes". Above: three significant digits in KB, MB, GB, TB, PB or EB (1024 steps),
// cut, not rounded: 1536 -> "1.50 KB", 57252249 -> "54.5 MB"; from 1000 of a unit on, the next unit is
// used ("0.97 MB"). The decimal point is ".".
QString sizeText(qint64 bytes);

} // namespace qm
