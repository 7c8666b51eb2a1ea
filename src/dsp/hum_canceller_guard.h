#pragma once
// The hum canceller's stability guard: measures the hum estimate against the
// input and decides when the canceller must pull its averaged line back to
// the input. The rule is written out in full in hum_canceller.h; this class
// holds its state and applies it.

#include <cstdint>
#include <limits>

#include "block.h"

namespace brimvale {

class StabilityGuard {
public:
    static constexpr int kMaxWindow = 1100;          // at least the longest hum period
    static constexpr int kTestSpan = 32;             // samples between tests within a window
    static constexpr int kHoldShift = 4;             // a held input value loses 1/16 each window
    static constexpr std::int64_t kEnergyRatio = 2;  // estimate energy over held input energy
    static constexpr std::int64_t kFloorLevel =
        100;  // estimate level below which energy never acts
    // An estimate sample beyond kPeakFloor and more than 3/2 of the held input peak acts.
    static constexpr std::int32_t kPeakFloor = 8000;
    static constexpr std::int32_t kPeakNumerator = 3;
    static constexpr std::int32_t kPeakDenominator = 2;
    static constexpr float kNoCeiling = std::numeric_limits<float>::infinity();

    // Back to the state after a configure: windows of `window` samples (the
    // hum period); `acts` says whether it may act.
    void restart(bool acts, int window) noexcept;

    bool acts() const noexcept { return acts_; }
    // The feedback factor the canceller uses when asked for `feedback`.
    float feedbackInUse(float feedback) const noexcept {
        return feedback > ceiling_ ? ceiling_ : feedback;
    }
    int samplesLeftInWindow() const noexcept { return window_ - position_; }
    // Samples until the guard next tests: a test point or the window's end.
    int samplesToNextTest() const noexcept {
        const int toTest = kTestSpan - position_ % kTestSpan;
        return toTest < samplesLeftInWindow() ? toTest : samplesLeftInWindow();
    }

    // Prefill samples (at most samplesLeftInWindow()): only the input is measured.
    void skip(const Sample* input, int count) noexcept;
    // Measures count cancelled samples (at most samplesToNextTest()) and their
    // clamped estimates. True when a test fell here and the guard acts: the
    // caller then copies the raw line over the averaged line.
    bool measure(const Sample* input, const float* estimates, int count,
                 float feedbackInUse) noexcept;

    std::uint64_t actions() const noexcept { return actions_; }
    float ceiling() const noexcept { return ceiling_; }
    // The estimate's energy in the current window so far, and the held input
    // energy and peak as of the last window end.
    std::int64_t estimateEnergy() const noexcept { return estimateWindow_; }
    std::int64_t inputEnergy() const noexcept { return inputEnergyHeld_; }
    std::int32_t inputPeak() const noexcept { return inputPeakHeld_; }

private:
    void measureInput(const Sample* input, int count) noexcept;
    bool endWindow(float feedbackInUse) noexcept;
    bool test(float feedbackInUse) noexcept;

    bool acts_ = true;
    int window_ = 1;
    int position_ = 0;                 // samples of the current window so far
    std::int64_t estimateWindow_ = 0;  // since the window's start or the last action
    std::int64_t inputWindow_ = 0;
    std::int32_t estimatePeak_ = 0;  // since the last test
    std::int32_t inputPeakWindow_ = 0;
    std::int64_t inputEnergyHeld_ = 0;
    std::int32_t inputPeakHeld_ = 0;
    float ceiling_ = kNoCeiling;
    std::uint64_t actions_ = 0;
};

}  // namespace brimvale
