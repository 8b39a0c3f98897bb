/*
 * Formats a byte count with integer arithmetic only, so no digit is rounded up on the way.
 */
#include "core/sizetext.h"

namespace qm
{

QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" bytes");
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    // 128 bits are needed because 1000 * unit exceeds 64 bits at EB, and value * scale can as
    // well.
    const unsigned __int128 value = static_cast<unsigned __int128>(bytes);
    unsigned __int128 unit = 1024;
    for (int u = 0; u < 6; ++u, unit *= 1024) {
        // Moves on before a fourth digit appears: 1024000 bytes would be 1000 KB, so it becomes
        // 0.97 MB.
        if (value >= 1000 * unit && u < 5)
            continue;
        const int decimals = value < 10 * unit ? 2 : value < 100 * unit ? 1 : 0;
        const qint64 scale = decimals == 2 ? 100 : decimals == 1 ? 10 : 1;
        const qint64 cut = static_cast<qint64>(value * scale / unit); // truncated, as the formatter does
        QString number = QString::number(cut / scale);
        if (decimals > 0)
            number +=
                QLatin1Char('.') + QStringLiteral("%1").arg(cut % scale, decimals, 10, QLatin1Char('0'));
        return number + QLatin1Char(' ') + QLatin1String(units[u]);
    }
    return QString(); // not reached: the last unit takes every remaining count
}

} // namespace qm
