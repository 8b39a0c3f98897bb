/*
 * Replaces the encoder options in the build state when the chosen codec calls for it. The state's
 * output extension is an input to that choice, so it must be set before the call.
 */
#include "core/codecchoice.h"

namespace qm
{

bool applyVideoCodec(const ConvertControls &controls, const ClipFacts &clip, ConversionBuilderState &state,
                     QString *note)
{
    const VideoCodec codec = controls.videoCodec;
    if (codec == VideoCodec::TypeDefault || codec == VideoCodec::H264 ||
        !typeHolds(controls.convertType, codec))
        return false;
    const VideoEncoding e = videoEncodingFor(codec, controls.sizeFavor, state.outputExtension, clip.picture,
                                             controls.renderDevice);
    state.videoCodecOption = e.videoCodecOption;
    state.qualityOption = e.qualityOption;
    if (note)
        *note = e.note;
    return true;
}

} // namespace qm
