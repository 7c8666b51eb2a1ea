// Compiled with -ffp-contract=off: a fused multiply-add here would round once
// where the canceller rounds twice.

#include "literal_hum_canceller.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace brimvale {
namespace {

float single(double v) { return static_cast<float>(v); }

float clampTo(float v, float limit) {
    if (v > limit) return limit;
    if (v < -limit) return -limit;
    return v;
}

}  // namespace

int LiteralHumCanceller::configure(double sampleRate, double humFrequency) noexcept {
    // Written as negated comparisons so that a NaN is refused too. A refusal leaves the earlier
    // configuration untouched.
    if (!(sampleRate >= 8000.0)) return 1;
    if (!(sampleRate <= 48000.0)) return 1;
    if (!(humFrequency >= 50.0)) return 1;
    if (!(humFrequency <= 60.0)) return 1;
    const int period = static_cast<int>(sampleRate / humFrequency + 0.5);
    // The largest case, 48000 Hz at 50 Hz, gives period 960 and half width 49: a line of 1010 and
    // 99 taps, within both capacities.
    const int halfWidth = static_cast<int>((0.05 * sampleRate) / humFrequency + 1.0);
    lineLength_ = period + halfWidth + 1;
    tapCount_ = 2 * halfWidth + 1;
    for (int k = 0; k < tapCount_; ++k) coefficients_[k] = 0.0f;
    // The centre tap reads exactly one period back, so the filter starts as a plain delay of one
    // hum period.
    coefficients_[halfWidth] = 1.0f;
    prefillRemaining_ = lineLength_ - 1;
    rawWritePos_ = 0;
    averagedWritePos_ = 0;
    guardOn_ = guardWanted_;
    guardWindow_ = period;
    windowCount_ = 0;
    windowE_ = 0;
    windowX_ = 0;
    peakE_ = 0;
    peakX_ = 0;
    heldX_ = 0;
    heldPeakX_ = 0;
    ceiling_ = std::numeric_limits<float>::infinity();
    guardActions_ = 0;
    return 0;
}

void LiteralHumCanceller::endGuardWindow(float feedbackInUse) noexcept {
    // The held level falls by a sixteenth per window unless the window is louder: 1600 becomes
    // 1500. It is updated before the test, which reads it, and the window sums are cleared after.
    heldX_ = std::max(windowX_, heldX_ - heldX_ / 16);
    heldPeakX_ = std::max(peakX_, heldPeakX_ - heldPeakX_ / 16);
    guardTest(feedbackInUse);
    windowE_ = 0;
    windowX_ = 0;
    peakX_ = 0;
    windowCount_ = 0;
}

void LiteralHumCanceller::guardTest(float feedbackInUse) noexcept {
    // Taken and cleared before the early return, so a peak covers just the samples since the last
    // test even while the guard is off.
    const std::int32_t peakE = peakE_;
    peakE_ = 0;
    if (!guardOn_ || !(feedbackInUse > 0.0f)) return;
    const std::int64_t x = std::max(windowX_, heldX_);
    const std::int32_t peakX = std::max(peakX_, heldPeakX_);
    // With an input peak of 6000 the estimate must pass 9000; below an input peak of about 5333
    // the floor of 8000 decides.
    const bool byPeak = peakE > 8000 && 2 * peakE > 3 * peakX;
    const bool byEnergy = windowE_ > std::int64_t{guardWindow_} * 10000 && windowE_ > 2 * x;
    if (!byPeak && !byEnergy) return;
    // Both lines are written at the same positions in step, so slot j holds the same moment in
    // each and the copy needs no shift.
    for (int j = 0; j < lineLength_; ++j) averagedLine_[j] = rawLine_[j];
    // Halves the feedback in use, already capped, so repeated actions go 0.8, 0.4, 0.2. The
    // ceiling is not raised again until configure.
    ceiling_ = single(double{feedbackInUse} * 0.5);
    windowE_ = 0;
    ++guardActions_;
}

// One sample's place in the guard's windows: the window's end, or a test
// point every 32 samples from its start.
void LiteralHumCanceller::guardStep(float feedbackInUse) noexcept {
    // With a window of 368 the tests fall at 32, 64 and so on to 352, then at the end. The end is
    // checked first, so a window of 160 is not tested twice there.
    if (++windowCount_ == guardWindow_) {
        endGuardWindow(feedbackInUse);
    } else if (windowCount_ % 32 == 0) {
        guardTest(feedbackInUse);
    }
}

void LiteralHumCanceller::process(const Sample* input, Sample* output, int sampleCount,
                                  float requestedFeedback, float gain) noexcept {
    const float stepSize = 1e-10f;
    for (int i = 0; i < sampleCount; ++i) {
        const float x = static_cast<float>(input[i]);
        // Read anew for each sample, since the guard may lower the ceiling in the middle of a
        // block.
        const float feedback = requestedFeedback > ceiling_ ? ceiling_ : requestedFeedback;
        if (prefillRemaining_ != 0) {
            rawLine_[rawWritePos_++] = x;
            averagedLine_[averagedWritePos_++] = x;
            output[i] = 0;
            --prefillRemaining_;
            // The guard measures the input alone here; with no estimate it cannot act.
            windowX_ += std::int64_t{input[i]} * input[i];
            peakX_ = std::max(peakX_, std::abs(std::int32_t{input[i]}));
            guardStep(feedback);
            continue;
        }
        // 2-4: store the sample, advance, wrap.
        rawLine_[rawWritePos_] = x;
        ++rawWritePos_;
        // Keeps the slot of this sample, because step 9 adds the fed-back estimate to it after the
        // position has moved on.
        const int s = averagedWritePos_;
        averagedLine_[s] = single((1.0 - double{feedback}) * double{x});
        ++averagedWritePos_;
        if (rawWritePos_ == lineLength_) rawWritePos_ = 0;
        if (averagedWritePos_ == lineLength_) averagedWritePos_ = 0;
        // 5: raw prediction.
        float acc = 0.0f;
        // After the advance the write position points at the oldest sample, so tap k reads period
        // + halfWidth - k samples back.
        for (int k = 0; k < tapCount_; ++k) {
            acc = single(double{rawLine_[(rawWritePos_ + k) % lineLength_]} *
                             double{coefficients_[k]} +
                         double{acc});
        }
        const float p = clampTo(acc, 32000.0f);
        // 6: scaled error.
        const float m = single((double{x} - double{p}) * double{stepSize});
        // 7: coefficient update.
        for (int k = 0; k < tapCount_; ++k) {
            coefficients_[k] =
                clampTo(single(double{m} * double{rawLine_[(rawWritePos_ + k) % lineLength_]} +
                               double{coefficients_[k]}),
                        100.0f);
        }
        // 8: hum estimate with the updated coefficients.
        acc = 0.0f;
        for (int k = 0; k < tapCount_; ++k) {
            acc = single(double{averagedLine_[(averagedWritePos_ + k) % lineLength_]} *
                             double{coefficients_[k]} +
                         double{acc});
        }
        const float q = clampTo(acc, 32000.0f);
        // 9: averaged line feedback.
        averagedLine_[s] = single(double{feedback} * double{q} + double{averagedLine_[s]});
        // 10: output.
        const float y = clampTo(single((double{x} - double{q}) * double{gain}), 32000.0f);
        // The cast drops the fraction toward zero, -3.7 becoming -3; the clamp keeps the value
        // within a sample's range.
        output[i] = static_cast<Sample>(y);
        // The guard's measure, and its tests.
        const auto e = static_cast<std::int32_t>(q);
        windowE_ += std::int64_t{e} * e;
        peakE_ = std::max(peakE_, std::abs(e));
        windowX_ += std::int64_t{input[i]} * input[i];
        peakX_ = std::max(peakX_, std::abs(std::int32_t{input[i]}));
        // Comes last because the guard may replace the averaged line with the raw one; step 9 run
        // afterwards would add the estimate on top.
        guardStep(feedback);
    }
}

}  // namespace brimvale
