#include "hum_canceller_guard.h"

#include <algorithm>

namespace brimvale {

namespace {

std::int32_t magnitude(std::int32_t v) noexcept { return v < 0 ? -v : v; }

}  // namespace

void StabilityGuard::restart(bool acts, int window) noexcept {
    *this = StabilityGuard{};
    acts_ = acts;
    window_ = window;
}

void StabilityGuard::measureInput(const Sample* input, int count) noexcept {
    // Each square fits 32 bits; only the sum needs 64.
    std::int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        const std::int32_t x = input[i];
        sum += x * x;
        inputPeakWindow_ = std::max(inputPeakWindow_, magnitude(x));
    }
    inputWindow_ += sum;
    position_ += count;
}

void StabilityGuard::skip(const Sample* input, int count) noexcept {
    measureInput(input, count);
    // No estimate yet, so the test cannot pass; the window's end still holds the input.
    if (position_ == window_) endWindow(0.0f);
}

bool StabilityGuard::measure(const Sample* input, const float* estimates, int count,
                             float feedbackInUse) noexcept {
    std::int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        const auto e = static_cast<std::int32_t>(estimates[i]);  // toward zero, within +-32000
        sum += e * e;
        estimatePeak_ = std::max(estimatePeak_, magnitude(e));
    }
    estimateWindow_ += sum;
    measureInput(input, count);
    if (position_ == window_) return endWindow(feedbackInUse);
    return position_ % kTestSpan == 0 && test(feedbackInUse);
}

bool StabilityGuard::endWindow(float feedbackInUse) noexcept {
    // Held values let a loud stretch of input stand for its echo in the
    // averaged line, which at everyday feedback fades faster than they do.
    inputEnergyHeld_ = std::max(inputWindow_, inputEnergyHeld_ - (inputEnergyHeld_ >> kHoldShift));
    inputPeakHeld_ = std::max(inputPeakWindow_, inputPeakHeld_ - (inputPeakHeld_ >> kHoldShift));
    const bool acted = test(feedbackInUse);
    estimateWindow_ = 0;
    inputWindow_ = 0;
    inputPeakWindow_ = 0;
    position_ = 0;
    return acted;
}

bool StabilityGuard::test(float feedbackInUse) noexcept {
    const std::int32_t estimatePeak = estimatePeak_;
    estimatePeak_ = 0;
    // At feedback 0 the averaged line is the raw line already: nothing to mend.
    if (!acts_ || !(feedbackInUse > 0.0f)) return false;
    const std::int64_t heldEnergy = std::max(inputWindow_, inputEnergyHeld_);
    const std::int32_t heldPeak = std::max(inputPeakWindow_, inputPeakHeld_);
    const bool peakRunsAway =
        estimatePeak > kPeakFloor && kPeakDenominator * estimatePeak > kPeakNumerator * heldPeak;
    const bool energyRunsAway = estimateWindow_ > window_ * kFloorLevel * kFloorLevel &&
                                estimateWindow_ > kEnergyRatio * heldEnergy;
    if (!peakRunsAway && !energyRunsAway) return false;
    ceiling_ = feedbackInUse * 0.5f;  // exact: a power of two
    estimateWindow_ = 0;              // what the mended line no longer holds
    ++actions_;
    return true;
}

}  // namespace brimvale
