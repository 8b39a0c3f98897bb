/*
 * Decides what the option panel shows and how its texts are read, with functions that keep no
 * state. optionRows turns the operation and a few switches into an ordered list of captions and
 * control ids, without touching a widget. The list functions supply the items of the boxes, and
 * their order matters because the header's defaults are item indexes. The others go from a shown
 * text back to a core count, a look or a time span, so rewording an item can change their result.
 */
#include "window/optionrules.h"

#include "core/renderhosts.h"
#include "core/timerules.h"

namespace qm
{

QStringList operationLabels()
{
    return {QStringLiteral("CONVERT"), QStringLiteral("SPLIT"), QStringLiteral("JOIN"),
            QStringLiteral("AUDIO (EXTRACT)"), QStringLiteral("AUDIO (CONVERT)")};
}

QList<OptionRow> optionRows(const OptionRowInputs &in)
{
    using C = OptionControl;
    // Indexes 0 and 1 keep the boost row; from 2 on it is left out of Convert and AudioExtract.
    const bool noSound = in.soundIndex > 1;
    const OptionRow empty{QString(), C::Separator};
    QList<OptionRow> rows;
    // Appends to rows by reference, so the place of the call fixes where the three rows land.
    const auto timeRows = [&](const QString &runtimeCaption) {
        rows << OptionRow{QStringLiteral("Start Time At (Hr:Min:Sec)"), C::StartTimePanel}
             << OptionRow{QStringLiteral("End Time At  (Hr:Min:Sec)"), C::EndTimePanel}
             << OptionRow{runtimeCaption, C::ClipRuntimePanel};
    };
    switch (in.operation) {
    case ConverterOperation::Convert:
        rows << OptionRow{QStringLiteral("Video Format"), C::ConvertType}
             << OptionRow{QStringLiteral("Video Quality"), C::SizeFavor};
        if (in.videoCodecRow)
            rows << OptionRow{QStringLiteral("Video Codec"), C::VideoCodec};
        rows << empty
             << OptionRow{QStringLiteral("Video Frame Size"), C::FramePreset}
             << OptionRow{QStringLiteral("Video Sharpness"), C::Sharpness} << empty
             << OptionRow{QStringLiteral("Audio Output"), C::IncludeSound};
        if (!noSound)
            rows << OptionRow{QStringLiteral("Audio Boost Level"), C::Volume};
        rows << empty << OptionRow{QStringLiteral("Select Convert Option"), C::ConvertOptionPanel};
        if (in.partial)
            timeRows(QStringLiteral("Clip Runtime  (Hr:Min:Sec)"));
        rows << empty
             << OptionRow{QStringLiteral("Cpu Core Use (Avail. = %1)").arg(in.coreCount), C::CpuCore};
        // This caption repeats the one of the SizeFavor row, so a row has to be told apart by its
        // control, not by its caption.
        if (in.testMode)
            rows << empty << OptionRow{QStringLiteral("Video Quality"), C::VideoQual};
        break;
    case ConverterOperation::Split:
        rows << empty << OptionRow{QStringLiteral("Split Source File Into"), C::SplitPanel};
        break;
    case ConverterOperation::Join:
        break;
    case ConverterOperation::AudioExtract:
        rows << empty << OptionRow{QStringLiteral("Save Audio Type as"), C::AudioType} << empty
             << OptionRow{QStringLiteral("Audio Frequency"), C::AudioFreq}
             << OptionRow{QStringLiteral("Audio Bitrate"), C::AudioBitrate} << empty
             << OptionRow{QStringLiteral("Extract Time Option"), C::ConvertOptionPanel};
        if (in.partial)
            timeRows(QStringLiteral("Audio Runtime  (Hr:Min:Sec)"));
        if (!noSound)
            rows << empty << OptionRow{QStringLiteral("Audio Boost Level"), C::Volume};
        break;
    case ConverterOperation::AudioConvert:
        rows << empty << OptionRow{QStringLiteral("Save Audio Type as"), C::AudioType} << empty
             << OptionRow{QStringLiteral("Audio Frequency"), C::AudioFreq}
             << OptionRow{QStringLiteral("Audio Bitrate"), C::AudioBitrate};
        break;
    }
    return rows;
}

// Index 4 has to stay Average and index 3 Low, since kDefaultVideoQual and kFallbackVideoQual
// point there.
QStringList videoQualItems()
{
    return {QStringLiteral("Worst"),   QStringLiteral("Lowest"),
            QStringLiteral("Lower"),   QStringLiteral("Low"),
            QStringLiteral("Average"), QStringLiteral("High"),
            QStringLiteral("Higer"),   QStringLiteral("Highest (OMG! Huge file size !)")};
}

QStringList audioTypeItems()
{
    return {QStringLiteral("aac"), QStringLiteral("ac3"), QStringLiteral("mp3"),
            QStringLiteral("wav"), QStringLiteral("wma"), QStringLiteral("ogg")};
}

QStringList audioFreqItems()
{
    return {QStringLiteral("Use Default"), QStringLiteral("22050"), QStringLiteral("32000"),
            QStringLiteral("44100"), QStringLiteral("48000")};
}

QStringList audioBitrateItems()
{
    return {QStringLiteral("32k"),  QStringLiteral("64k"),         QStringLiteral("96k"),
            QStringLiteral("128k"), QStringLiteral("Use default"), QStringLiteral("160k"),
            QStringLiteral("192k"), QStringLiteral("224k"),        QStringLiteral("256k")};
}

QStringList qscaleItems()
{
    return {QStringLiteral("qscale"), QStringLiteral("bitrate")};
}

// A count of 4 gives four items; 1, 0 or a negative count gives the first item alone.
QStringList cpuCoreItems(int coreCount)
{
    QStringList items{QStringLiteral("1 (Default)")};
    for (int n = 2; n <= coreCount; ++n)
        items << QStringLiteral("%1 (Experimental - Faster)").arg(n);
    return items;
}

int coreCountFromText(const QString &text)
{
    // A non-zero answer from coreChoiceSegments wins; zero goes on to the number before the
    // bracket.
    if (const int segments = hosts::coreChoiceSegments(text))
        return segments;
    const int paren = text.indexOf(QLatin1Char('('));
    if (paren < 0)
        return 1;
    // For "4 (Experimental - Faster)" the bracket is at index 2, so "4 " is trimmed and read as 4.
    // Words, or a number below 1, give 1.
    bool ok = false;
    const int n = text.left(paren).trimmed().toInt(&ok);
    return ok && n >= 1 ? n : 1;
}

// Matches a part of the text, case included; an empty text counts as changed.
OptionLook volumeLook(const QString &text)
{
    return text.contains(QStringLiteral("No gain")) ? OptionLook::Neutral : OptionLook::Changed;
}

// The test is reversed here: one choice is marked as changed, and other texts, an empty one
// included, are neutral.
OptionLook includeSoundLook(const QString &text)
{
    return text.contains(QStringLiteral("Add Sound (Replace)")) ? OptionLook::Changed : OptionLook::Neutral;
}

OptionLook sharpnessLook(const QString &text)
{
    return text.contains(QStringLiteral("N/A")) ? OptionLook::Neutral : OptionLook::Changed;
}

OptionLook framePresetLook(const QString &text)
{
    return text.contains(QStringLiteral("Same as")) ? OptionLook::Neutral : OptionLook::Changed;
}

// Case is ignored because the frequency list writes "Use Default" and the bitrate list "Use
// default".
OptionLook audioRateLook(const QString &text)
{
    return text.contains(QStringLiteral("Use"), Qt::CaseInsensitive) ? OptionLook::Neutral
                                                                     : OptionLook::Changed;
}

QString clockFieldsText(int h, int m, int s)
{
    return QStringLiteral("%1:%2:%3").arg(h).arg(m).arg(s);
}

TimeFieldsResult timeFieldsResult(const QString &startText, const QString &endText)
{
    TimeFieldsResult r;
    r.startText = startText;
    r.endText = endText;
    // With "0:0:8" and "00:00:23" the span is 23 - 8 = 15. An end before the start gives a
    // negative span, which becomes 0 just like a range of one second.
    const qint64 span = timeSeconds(endText) - timeSeconds(startText);
    // A one-second range counts as none.
    r.partialSeconds = span <= 1 ? 0 : span;
    if (r.partialSeconds != 0) {
        r.encodeTimeText = QString::number(r.partialSeconds);
        r.clipRuntimeText = timeText(r.partialSeconds);
        // ffmpeg's -t takes a length, not an end time, so the span goes here: " -ss 0:0:8 -t 15 ".
        r.partialClipOption = QStringLiteral(" -ss ") + startText + QStringLiteral(" -t ") +
                              r.encodeTimeText + QStringLiteral(" ");
    }
    return r;
}

} // namespace qm
