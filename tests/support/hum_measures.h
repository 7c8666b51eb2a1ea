#pragma once
// What a canceller left of the hum, and what it did to the programme, read
// off its output with the hum's own phase (known from the synthesis), so
// that a drifting mains is measured exactly at each harmonic.

#include <vector>

#include "comparison_material.h"

namespace brimvale::comparison {

struct HumMeasures {
    double removedAllDb = 0.0;         // hum over all harmonics, input against output
    double removedAbove1kDb = 0.0;     // the same above 1 kHz (NaN when no harmonic is there)
    double removedHarmonicDb[5] = {};  // harmonics 1 to 5
    double sdrDb = 0.0;                // programme against everything else in the output
    // Above 1 kHz, the hum in the input against all the output differs from
    // the programme by there: hum left, its sidebands, and programme taken
    // away near the harmonics (which the coherent reading above cannot tell
    // from programme at the harmonic itself).
    double bandAbove1kDb = 0.0;
};

// Harmonics of amplitude 0 are left out. Measured over the output from
// `fromSeconds` to its end (the learning time
// before it is left out). The output is compared with the programme at its
// original level.
HumMeasures measure(const HummedMaterial& material, const std::vector<Sample>& output,
                    double fromSeconds);
// The same over the output from `fromSeconds` to `toSeconds` only.
HumMeasures measureBetween(const HummedMaterial& material, const std::vector<Sample>& output,
                           double fromSeconds, double toSeconds);

// Level of output against input over each 40 ms block, in dB: the largest.
double loudestBlockGainDb(const std::vector<Sample>& input, const std::vector<Sample>& output);

}  // namespace brimvale::comparison
