#pragma once
// A conversion request as the conversion run reads it, and back. The run still takes the
// converter's record of choices (ConversionInputs); the engine builds it from a request here, in
// one place, and the converter window turns its record into a request with the inverse, so both
// front ends start the same conversion from the same choices.
//
//   conv::ConversionInputs in = conversionInputsOf(request, facts, machine);
//   req::ConvertRequest again = convertRequestOf(in); // again == request

#include "core/clipfacts.h"
#include "core/conversionrules.h"
#include "core/requests.h"

namespace qm
{

// What the machine gives a run, besides the request and the clip.
struct MachineCores {
    int coreCount = 1;
    int usableCores = 1;
    int affinityCores = 1;
    bool testMode = false;
};

// The run's record of a request for a clip of these facts and this size in bytes.
conv::ConversionInputs conversionInputsOf(const req::ConvertRequest &request, const ClipFacts &clip,
                                          qint64 clipSize, const MachineCores &machine);
// The request a converter record asks for (the clip's facts and the machine's cores are left out).
req::ConvertRequest convertRequestOf(const conv::ConversionInputs &in);

} // namespace qm
