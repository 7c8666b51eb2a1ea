#pragma once
// A yardstick no real filter reaches: a notch of +-halfWidth Hz at every true
// harmonic of the buzz, following the buzz's own phase as the synthesis knows
// it, and looking ahead as far as behind. What it takes of the programme near
// the harmonics counts against it in the hum measures, as it does for a
// canceller.

#include <vector>

#include "comparison_material.h"

namespace brimvale::comparison {

std::vector<Sample> idealNotches(const HummedMaterial& material, double halfWidthHz);

}  // namespace brimvale::comparison
