#pragma once
// The chosen video codec inside a conversion build: where the "Video Codec" row names a codec the
// output type holds, its encoder options take the place of the size favour's x264 (or VP8) ones.

#include "core/clipfacts.h"
#include "core/convertoptions.h"

namespace qm
{

// Sets the state's video codec and quality options for the chosen codec and returns true; returns
// false and changes nothing for TypeDefault, for H.264 (the options of today's types already are
// H.264's), and for a codec the type does not hold. note receives what became of the picture.
bool applyVideoCodec(const ConvertControls &controls, const ClipFacts &clip, ConversionBuilderState &state,
                     QString *note);

} // namespace qm
