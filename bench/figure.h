#pragma once
// The one line per figure that bench/all collects: "NAME: VALUE (goal <= G) met|NOT MET", or
// "NAME: VALUE (reference, no goal)".

#include <cstdio>

namespace qmbench
{

// A figure whose goal is an upper bound (ratios, lengths, stalls).
inline void figure(const char *name, double value, double goal, const char *unit = "")
{
    std::printf("%s: %.3f%s (goal <= %g%s) %s\n", name, value, unit, goal, unit,
                value <= goal ? "met" : "NOT MET");
    std::fflush(stdout);
}

// A figure whose goal is a lower bound (shares of frames written).
inline void figureAtLeast(const char *name, double value, double goal)
{
    std::printf("%s: %.3f (goal >= %g) %s\n", name, value, goal, value >= goal ? "met" : "NOT MET");
    std::fflush(stdout);
}

// A figure measured beside the others to show what they are up against (the plain tools' own
// best, for example); it has no goal.
inline void reference(const char *name, double value)
{
    std::printf("%s: %.3f (reference, no goal)\n", name, value);
    std::fflush(stdout);
}

} // namespace qmbench
