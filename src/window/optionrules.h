#pragma once
// The rules of the converter's option panel, free of widgets: the operations, the rows of the panel
// for each operation, the item lists of the window's own option controls, the core choice, the
// look of the option boxes and the partial-clip time fields.

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qm
{

// The operation selector rgSelectProcess.
enum class ConverterOperation { Convert = 0, Split = 1, Join = 2, AudioExtract = 3, AudioConvert = 4 };
inline constexpr int kOperationCount = 5;
// The labels over the five dots of the selector.
QStringList operationLabels();

// The controls that sit in the "Value" cells of the option panel.
enum class OptionControl {
    Separator,          // an empty row
    ConvertType,        // cBoxConvertType
    SizeFavor,          // comboSizeFavor
    FramePreset,        // ComboBoxFramePreset
    Sharpness,          // cboxSharpness
    IncludeSound,       // cboxIncludeSound
    Volume,             // cboxVolume
    ConvertOptionPanel, // PanelConvertOption (rbtnPartial, rbtnALL)
    StartTimePanel,     // PanelStartTime
    EndTimePanel,       // PanelEndTime
    ClipRuntimePanel,   // PanelClipRuntime
    CpuCore,            // ComboCpuCore
    VideoQual,          // cboxVideoQual
    SplitPanel,         // PanelSplit
    AudioType,          // ComboAudioType
    AudioFreq,          // ComboAudioFreg
    AudioBitrate,       // ComboAudioBitrate
    VideoCodec,         // cboxVideoCodec
};

struct OptionRow {
    QString caption;
    OptionControl control = OptionControl::Separator;
    bool operator==(const OptionRow &o) const { return caption == o.caption && control == o.control; }
};

struct OptionRowInputs {
    ConverterOperation operation = ConverterOperation::Convert;
    int soundIndex = 0;  // cboxIncludeSound item index; above 1 is "No Sound"
    bool partial = true; // rbtnPartial ticked
    bool testMode = false;
    int coreCount = 1;
    // The output type offers codecs besides its own: the "Video Codec" row follows "Video Quality".
    bool videoCodecRow = false;
};

// The rows of the option panel for the current operation, in order.
QList<OptionRow> optionRows(const OptionRowInputs &in);

// Item lists of the window's own option controls.
QStringList videoQualItems();    // cboxVideoQual
QStringList audioTypeItems();    // ComboAudioType
QStringList audioFreqItems();    // ComboAudioFreg
QStringList audioBitrateItems(); // ComboAudioBitrate
QStringList qscaleItems();       // grQScale

// Defaults of the option controls (item indexes).
inline constexpr int kDefaultVideoQual = 4;   // "Average"
inline constexpr int kFallbackVideoQual = 3;  // "Low", when a stored index selects nothing
inline constexpr int kDefaultSizeFavor = 9;   // "Medium   (Average Filesize - Fast)"
inline constexpr int kDefaultFramePreset = 8; // "Same as original"
inline constexpr int kFirstFrameNote = 20;    // the note lines of the frame preset
inline constexpr int kLastFrameNote = 24;
inline constexpr int kDefaultSharpness = 2; // "N/A"
inline constexpr int kLastSharpness = 7;    // "+50%"; the warning lines follow
inline constexpr int kFallbackVolume = 1;   // "2 (100% gain)", when a stored index selects nothing
inline constexpr int kFallbackQScale = 1;   // "bitrate"
inline constexpr int kDefaultAudioType = 2; // "mp3"
inline constexpr int kSplitMin = 2;
inline constexpr int kSplitMax = 12;

// ComboCpuCore: "1 (Default)", then "2 (Experimental - Faster)" ... up to the core count.
QStringList cpuCoreItems(int coreCount);
// The chosen core count of a core choice text: the whole number before "(", 1 when the text holds
// no "(" or no number there.
int coreCountFromText(const QString &text);

// The look of an option box: blue and normal for the neutral choice, red and bold otherwise.
enum class OptionLook { Neutral, Changed };
OptionLook volumeLook(const QString &text);       // "No gain" is neutral
OptionLook includeSoundLook(const QString &text); // "Add Sound (Replace)" is changed
OptionLook sharpnessLook(const QString &text);    // "N/A" is neutral
OptionLook framePresetLook(const QString &text);  // "Same as" is neutral
OptionLook audioRateLook(const QString &text);    // "Use" (any case) is neutral

// The partial-clip time fields.
struct TimeFieldsResult {
    QString startText;         // "h:m:s" of the start fields, plain integers ("0:0:8")
    QString endText;           // the same of the end fields
    qint64 partialSeconds = 0; // end - start, 0 when that is 1 or less
    QString encodeTimeText;    // partialSeconds as text (when not 0)
    QString clipRuntimeText;   // HH:MM:SS of partialSeconds (when not 0)
    QString partialClipOption; // " -ss " + start + " -t " + encode time + " " (when not 0)
};
// "h:m:s" of three time fields, plain integers without leading zeros ("0:0:8").
QString clockFieldsText(int h, int m, int s);
// The values after a change of a time field, from the texts of EditStartTime and EditEndTime (the
// side that changed rebuilt from its fields, the other as it stands, e.g. "00:00:23").
TimeFieldsResult timeFieldsResult(const QString &startText, const QString &endText);
inline const QString kTimeOrderMessage =
    QStringLiteral("Start Time can't be greater than End Time ! Please check your input.");

} // namespace qm
