#include "core/convertoptions.h"

namespace qm
{

namespace
{
const QString kSeparator = QStringLiteral("============================");
}

QStringList convertTypeItems()
{
    return {QStringLiteral(".avi"),
            QStringLiteral(".asf"),
            QStringLiteral(".flv"),
            QStringLiteral(".mkv"),
            QStringLiteral(".mpg"),
            QStringLiteral(".mpeg"),
            QStringLiteral(".wmv"),
            QStringLiteral(".mov"),
            QStringLiteral(".mp4"),
            QStringLiteral(".m4v"),
            QStringLiteral(".3gp"),
            QStringLiteral(".webm"),
            QStringLiteral("(Device) Android - Small Screen"),
            QStringLiteral("(Device) Android - Mid Screen"),
            QStringLiteral("(Device) Android - Large Screen"),
            QStringLiteral("(Device) Blackberry - Small Screen"),
            QStringLiteral("(Device) Blackberry - Mid Screen"),
            QStringLiteral("(Device) iPad - LoResolution"),
            QStringLiteral("(Device) iPad - HiResolution"),
            QStringLiteral("(Device) iPod - LoResolution"),
            QStringLiteral("(Device) iPod - HiResolution"),
            QStringLiteral("(Device) iPhone")};
}

QStringList sizeFavorItems()
{
    return {QStringLiteral("Lossless (Small Filesize - Fast)"),
            QStringLiteral("Lossless (Average Filesize - Fast)"),
            QStringLiteral("Lossless (Big Filesize - Fast)"),
            kSeparator,
            QStringLiteral("High     (Small Filesize - Slow)"),
            QStringLiteral("High     (Average Filesize - Slow)"),
            QStringLiteral("High     (Big Filesize - Slow)"),
            kSeparator,
            QStringLiteral("Medium   (Small Filesize - Fast)"),
            QStringLiteral("Medium   (Average Filesize - Fast)"),
            QStringLiteral("Medium   (Big Filesize - Fast)"),
            kSeparator,
            QStringLiteral("Fair     (Small Filesize - Fastest)"),
            QStringLiteral("Fair     (Average Filesize - Fastest)"),
            QStringLiteral("Fair     (Big Filesize - Fastest)")};
}

QStringList volumeItems()
{
    return {QStringLiteral("1 (No gain)"), QStringLiteral("2 (100% gain)"), QStringLiteral("3 (200% gain)"),
            QStringLiteral("4 (300% gain)")};
}

QStringList sharpnessItems()
{
    return {QStringLiteral("-20%"),
            QStringLiteral("-10%"),
            QStringLiteral("N/A"),
            QStringLiteral("+10%"),
            QStringLiteral("+20%"),
            QStringLiteral("+30%"),
            QStringLiteral("+40%"),
            QStringLiteral("+50%"),
            QStringLiteral("(Warning: Any sharpness"),
            QStringLiteral("applied will substantially"),
            QStringLiteral("increase the encoding time."),
            QStringLiteral("Use it only if you need to.)")};
}

QStringList includeSoundItems()
{
    return {QStringLiteral("Included"), QStringLiteral("Add Sound (Replace)"), QStringLiteral("No Sound")};
}

QStringList framePresetItems()
{
    return {QStringLiteral("320x200"),
            QStringLiteral("320x240"),
            QStringLiteral("352x288"),
            QStringLiteral("640x480"),
            QStringLiteral("704x576"),
            QStringLiteral("800x600"),
            QStringLiteral("852x480"),
            QStringLiteral("1024x768"),
            QStringLiteral("Same as original"),
            QStringLiteral("1280x720"),
            QStringLiteral("1280x1024"),
            QStringLiteral("1366x768"),
            QStringLiteral("1408x1152"),
            QStringLiteral("1600x1200"),
            QStringLiteral("1600x1024"),
            QStringLiteral("1920x1080"),
            QStringLiteral("1920x1200"),
            QStringLiteral("2048x1536"),
            QStringLiteral("2560x1600"),
            QStringLiteral("2560x2048"),
            QStringLiteral("(Note: You can type in"),
            QStringLiteral("your own Frame size"),
            QStringLiteral("using the exact syntax"),
            QStringLiteral("as seen above.  Use"),
            QStringLiteral("enven numbers only !)")};
}

} // namespace qm
