#pragma once

namespace brimvale {

// What the panel's five check boxes choose; stored as one integer 0..4.
enum class ProcessingMode : int {
    StraightThru = 0,
    DoubleFrequency = 1,
    HalfFrequency = 2,
    HumNull60 = 3,
    HumNull50 = 4,
};

inline constexpr int kProcessingModeCount = 5;

}  // namespace brimvale
