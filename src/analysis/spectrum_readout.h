#pragma once
// Everything the spectrum window shows besides the waterfall, worked out once
// for every view: the level meter's figures, the input's condition, the mains
// frequency, the hint, the hum removed and the guard, the last four as the
// texts the window shows.

#include <optional>
#include <string>
#include <vector>

#include "input_condition.h"
#include "mains_meter.h"

namespace brimvale {

struct SpectrumReadout {
    double levelDb = -120.0;  // input rms, dBFS
    double peakDb = -120.0;
    double peakHoldDb = -120.0;
    bool clipLit = false;

    InputCondition condition = InputCondition::Fine;
    std::string conditionText;  // empty when the input is fine

    std::optional<MainsReading> mains;
    std::string mainsText;  // "50.02 Hz"
    // Where the mains harmonics fall (the measured frequency, else the ticked
    // box's), for the marks on the frequency axis.
    std::vector<double> harmonicMarksHz;
    std::string hintText;  // empty unless the ticked hum box does not match the mains
    std::string humRemovedText;
    std::string guardText;
    // The second buzz: where its harmonics fall while one is removed, for the
    // marks on the frequency axis, and what was found and removed.
    std::vector<double> otherBuzzMarksHz;
    std::string otherBuzzText;
};

}  // namespace brimvale
