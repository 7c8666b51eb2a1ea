#pragma once
// The hum canceller's stability guard: measures the hum estimate against the
// input in windows of samples and decides when the canceller must pull its
// averaged line back to the input. The rule is written out in full in
// hum_canceller.h; this class holds its state and applies it.

#include <cstdint>
#include <limits>

#include "block.h"

namespace brimvale {

class StabilityGuard {
public:
    static constexpr int kWindow = kBlockSamples;  // samples per measuring window
    static constexpr int kKeepShift = 1;           // a window end keeps half of each energy
    static constexpr std::int64_t kRatio = 2;      // estimate energy over input energy
    static constexpr std::int64_t kFloorLevel = 100;
    // The smoothed energy of an estimate whose level stays at kFloorLevel.
    static constexpr std::int64_t kFloorEnergy =
        (std::int64_t{kWindow} << kKeepShift) * kFloorLevel * kFloorLevel;
    static constexpr float kNoCeiling = std::numeric_limits<float>::infinity();

    // Back to the state after a configure; `acts` says whether it may act.
    void restart(bool acts) noexcept;

    bool acts() const noexcept { return acts_; }
    // The feedback factor the canceller uses when asked for `feedback`.
    float feedbackInUse(float feedback) const noexcept {
        return feedback > ceiling_ ? ceiling_ : feedback;
    }
    int samplesLeftInWindow() const noexcept { return kWindow - position_; }

    // Prefill samples: they take their place in the windows but are not measured.
    void skip(int count) noexcept;
    // Measures count cancelled samples (at most samplesLeftInWindow()) and their
    // clamped estimates. True when the window ended here and the guard acts:
    // the caller then copies the raw line over the averaged line.
    bool measure(const Sample* input, const float* estimates, int count,
                 float feedbackInUse) noexcept;

    std::uint64_t actions() const noexcept { return actions_; }
    float ceiling() const noexcept { return ceiling_; }
    std::int64_t estimateEnergy() const noexcept { return estimateEnergy_; }
    std::int64_t inputEnergy() const noexcept { return inputEnergy_; }

private:
    bool endWindow(float feedbackInUse) noexcept;

    bool acts_ = true;
    int position_ = 0;  // samples of the current window so far
    std::int64_t estimateWindow_ = 0;
    std::int64_t inputWindow_ = 0;
    std::int64_t estimateEnergy_ = 0;  // smoothed over the windows
    std::int64_t inputEnergy_ = 0;
    float ceiling_ = kNoCeiling;
    std::uint64_t actions_ = 0;
};

}  // namespace brimvale
