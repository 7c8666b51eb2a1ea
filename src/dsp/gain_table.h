#pragma once
// Volume position -> output gain, 0.3 dB a step from 0 dB to +30 dB.

#include <array>

#include "live_settings.h"

namespace brimvale {

using GainTable = std::array<float, kSliderMax + 1>;

// Fills all 101 entries: single(10 ^ single(j * 0.015f)). Called once before any
// block is processed; the table is only read afterwards.
void fillGainTable(GainTable& table) noexcept;

}  // namespace brimvale
