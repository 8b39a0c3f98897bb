/*
 * Translates a conversion request into the record of converter choices the run reads, and such a
 * record back into a request. Both directions share the constants and index tables below, so a
 * change to one side's mapping needs the same change on the other. Item texts are looked up by the
 * index just computed, which keeps each index and its text in step. Values with no item of their
 * own fall back to a default rather than fail.
 */
#include "engine/requestinputs.h"

#include "core/convertoptions.h"
#include "core/pathrules.h"
#include "core/probereport.h"
#include "core/timerules.h"

namespace qm
{

namespace
{

const QString kDevicePrefix = QStringLiteral("(Device) ");
const QString kSameFrameSize = QStringLiteral("Same as original");
// The sharpness choices by their item index (2 is "N/A").
constexpr int kSharpnessPercents[] = {-20, -10, 0, 10, 20, 30, 40, 50};
constexpr int kNoSharpnessIndex = 2;

// Gives the item index of a percent: -20 gives 0 and 10 gives 3. A percent not in the table, such
// as 15, gives index 2, as does 0, because the loop skips that slot; both come back from
// convertRequestOf with no percent set.
int sharpnessIndexOf(const std::optional<int> &percent)
{
    if (!percent)
        return kNoSharpnessIndex;
    for (int i = 0; i < int(std::size(kSharpnessPercents)); ++i)
        if (i != kNoSharpnessIndex && kSharpnessPercents[i] == *percent)
            return i;
    return kNoSharpnessIndex;
}

// These indexes pick the text out of includeSoundItems() and are read back as 1 and 2 in
// convertRequestOf, so the three places must agree.
int soundIndexOf(req::SoundChoice sound)
{
    switch (sound) {
    case req::SoundChoice::Keep:
        return 0;
    case req::SoundChoice::Replace:
        return 1;
    case req::SoundChoice::None:
        return 2;
    }
    return 0;
}

} // namespace

conv::ConversionInputs conversionInputsOf(const req::ConvertRequest &r, const ClipFacts &clip,
                                          qint64 clipSize, const MachineCores &machine)
{
    conv::ConversionInputs in;
    in.startupDone = true;
    in.operation = conv::Convert;
    in.hasSelectedClip = true;
    in.clipPath = r.source;
    in.clipFileName = namePart(r.source);
    in.clipSize = clipSize;
    in.saveFolder = withTrailingSlash(r.saveFolder);
    in.controls.startupDone = true;
    in.controls.selectedClip = in.clipFileName;
    // The prefix is the record's one mark of a device profile; convertRequestOf looks for it and
    // cuts it off again.
    in.controls.convertType = r.deviceProfile ? kDevicePrefix + r.outputType : r.outputType;
    in.controls.sizeFavor = req::sizeFavorText(r.quality, r.fileSize);
    in.controls.videoCodec = r.codec;
    in.controls.renderDevice = r.renderDevice;
    in.controls.framePreset = r.frameSize.isEmpty() ? kSameFrameSize : r.frameSize;
    const QStringList volumes = volumeItems();
    // Gains count from 1 and items from 0, so gain 1 is index 0. A gain of 0 is raised to index 0
    // and one past the list drops to the last item, which keeps the at() below within the list.
    in.controls.volumeIndex = qBound(0, r.volumeGain - 1, int(volumes.size()) - 1);
    in.volumeText = volumes.at(in.controls.volumeIndex);
    in.controls.sharpnessIndex = sharpnessIndexOf(r.sharpnessPercent);
    in.sharpnessText = sharpnessItems().at(in.controls.sharpnessIndex);
    in.controls.soundIndex = soundIndexOf(r.sound);
    in.soundText = includeSoundItems().at(in.controls.soundIndex);
    if (r.sound == req::SoundChoice::Replace)
        in.addSoundFile = r.replacementSound;
    if (!r.range.wholeClip()) {
        const qint64 start = r.range.startSeconds;
        // A range without an end runs to the clip's end: start 30 in a clip of 90 seconds gives
        // end 90 and a length of 60. The record then holds that end as text, so the request read
        // back names 90 explicitly.
        const qint64 end = r.range.endSeconds.value_or(clip.durationSeconds);
        const qint64 seconds = end - start;
        in.partial = true;
        in.startText = timeText(start);
        in.endText = timeText(end);
        in.partialValues = partialClipValues(in.startText, QString::number(seconds), timeText(seconds));
    }
    in.chosenCoreCount = qMax(1, r.cores);
    in.coreCount = machine.coreCount;
    in.usableCores = machine.usableCores;
    in.affinityCores = machine.affinityCores;
    in.renderHosts = r.renderHosts;
    in.renderHostsKey = r.renderHostsKey;
    in.deleteTempFiles = r.deleteTempFiles;
    in.exactCut = r.exactCut;
    in.clip = clip;
    in.testMode = machine.testMode;
    return in;
}

req::ConvertRequest convertRequestOf(const conv::ConversionInputs &in)
{
    req::ConvertRequest r;
    r.source = in.clipPath;
    r.saveFolder = in.saveFolder;
    const QString type = in.controls.convertType;
    r.deviceProfile = type.startsWith(kDevicePrefix);
    r.outputType = r.deviceProfile ? type.mid(kDevicePrefix.size()) : type;
    // A size text that qualityOf cannot read gives medium quality and average size.
    const auto quality = req::qualityOf(in.controls.sizeFavor);
    r.quality = quality ? quality->first : req::Quality::Medium;
    r.fileSize = quality ? quality->second : req::FileSize::Average;
    r.codec = in.controls.videoCodec;
    r.renderDevice = in.controls.renderDevice;
    r.frameSize = in.controls.framePreset == kSameFrameSize ? QString() : in.controls.framePreset;
    r.volumeGain = in.controls.volumeIndex + 1;
    const int sharpness = in.controls.sharpnessIndex;
    // The range check comes before the array is read; an index outside it leaves the percent
    // unset, as N/A does.
    if (sharpness != kNoSharpnessIndex && sharpness >= 0 && sharpness < int(std::size(kSharpnessPercents)))
        r.sharpnessPercent = kSharpnessPercents[sharpness];
    r.sound = in.controls.soundIndex == 1   ? req::SoundChoice::Replace
              : in.controls.soundIndex == 2 ? req::SoundChoice::None
                                            : req::SoundChoice::Keep;
    if (r.sound == req::SoundChoice::Replace)
        r.replacementSound = in.addSoundFile;
    if (in.partial) {
        // A start that cannot be read counts as 0, while such an end stays unset and so means the
        // clip's end.
        r.range.startSeconds = tryTimeSeconds(in.startText).value_or(0);
        r.range.endSeconds = tryTimeSeconds(in.endText);
    }
    r.cores = qMax(1, in.chosenCoreCount);
    r.renderHosts = in.renderHosts;
    r.renderHostsKey = in.renderHostsKey;
    r.exactCut = in.exactCut;
    r.deleteTempFiles = in.deleteTempFiles;
    return r;
}

} // namespace qm
