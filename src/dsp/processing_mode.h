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

inline constexpr bool isHumMode(ProcessingMode mode) noexcept {
    return mode == ProcessingMode::HumNull60 || mode == ProcessingMode::HumNull50;
}

// The mains frequency a hum mode cancels, in Hz; 0 for the other modes.
inline constexpr int humFrequencyOf(ProcessingMode mode) noexcept {
    switch (mode) {
        case ProcessingMode::HumNull60: return 60;
        case ProcessingMode::HumNull50: return 50;
        default: return 0;
    }
}

}  // namespace brimvale
