#include "hum_canceller_guard.h"

namespace brimvale {

void StabilityGuard::restart(bool acts) noexcept {
    *this = StabilityGuard{};
    acts_ = acts;
}

void StabilityGuard::skip(int count) noexcept {
    while (count > 0) {
        const int n = count < samplesLeftInWindow() ? count : samplesLeftInWindow();
        position_ += n;
        count -= n;
        // A window of prefill alone measures nothing; its end only decays the
        // energies (nothing has been measured since the restart anyway).
        if (position_ == kWindow) endWindow(0.0f);
    }
}

bool StabilityGuard::measure(const Sample* input, const float* estimates, int count,
                             float feedbackInUse) noexcept {
    std::int64_t estimate = 0;
    std::int64_t in = 0;
    // Estimates lie within +-32000 and samples within 16 bits, so each square
    // fits 32 bits; only the sums need 64.
    for (int i = 0; i < count; ++i) {
        const auto e = static_cast<std::int32_t>(estimates[i]);  // toward zero
        const std::int32_t x = input[i];
        estimate += e * e;
        in += x * x;
    }
    estimateWindow_ += estimate;
    inputWindow_ += in;
    position_ += count;
    return position_ == kWindow && endWindow(feedbackInUse);
}

bool StabilityGuard::endWindow(float feedbackInUse) noexcept {
    estimateEnergy_ += estimateWindow_ - (estimateEnergy_ >> kKeepShift);
    inputEnergy_ += inputWindow_ - (inputEnergy_ >> kKeepShift);
    estimateWindow_ = 0;
    inputWindow_ = 0;
    position_ = 0;
    // At feedback 0 the averaged line is the raw line already: nothing to mend.
    if (!acts_ || !(feedbackInUse > 0.0f) || estimateEnergy_ <= kFloorEnergy ||
        estimateEnergy_ <= kRatio * inputEnergy_) {
        return false;
    }
    ceiling_ = feedbackInUse * 0.5f;  // exact: a power of two
    estimateEnergy_ = 0;
    ++actions_;
    return true;
}

}  // namespace brimvale
