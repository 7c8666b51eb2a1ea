#pragma once
// Sounds added to hummed material to try a canceller's lock and a second
// series: steady tones louder than the buzz, lying between its harmonics, and
// a second buzz that is not the mains (a monitor, a recorder's display).

#include <vector>

#include "comparison_material.h"

namespace brimvale::comparison {

struct AddedTone {
    double frequency = 0.0;   // Hz
    double overBuzzDb = 0.0;  // its rms against the buzz's
};

// The material at `scale` of its level, with the tones added to its
// programme (they are programme: a canceller should leave them).
HummedMaterial withTones(const HummedMaterial& material, const std::vector<AddedTone>& tones,
                         double scale);

// A second buzz of its own shape and seed, `overProgrammeDb` over the
// programme, added to the input only. `buzz` describes it as the material
// describes its mains hum, so that hum measures apply to it; its harmonics
// within 5 Hz of a mains harmonic are left out of them.
struct SecondBuzz {
    HummedMaterial withBuzz;  // the material with the second buzz in its input
    HummedMaterial buzz;      // for measuring the second buzz: its phase and harmonics
};
SecondBuzz withSecondBuzz(const HummedMaterial& material, const HumShape& shape,
                          double overProgrammeDb, std::uint32_t seed);

// How much louder (+) or quieter (-) a tone of the input comes out, in dB,
// from `fromSeconds` on.
double toneChangeDb(const std::vector<Sample>& input, const std::vector<Sample>& output,
                    double frequency, double fromSeconds);

}  // namespace brimvale::comparison
