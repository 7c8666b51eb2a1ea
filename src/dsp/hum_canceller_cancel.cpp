// The canceller's cancelling path: per sample three passes over tapCount taps.
// Each pass is a chain of double-precision multiply-adds rounded to single
// precision after every tap; keep the operation order exactly as written.

#include "hum_canceller.h"

namespace brimvale {
namespace {

constexpr float kEstimateLimit = 32000.0f;
constexpr float kCoefficientLimit = 100.0f;
constexpr float kStepSize = 1e-10f;  // LMS step, not normalised by signal power

inline float clampTo(float v, float limit) noexcept {
    if (v > limit) return limit;
    if (v < -limit) return -limit;
    return v;
}

// sum over k of line[(start + k) mod length] * coefficients[k], rounded to single
// after each tap, clamped to the estimate limit.
inline float filterWindow(const float* line, int length, int start, const float* coefficients,
                          int taps) noexcept {
    float acc = 0.0f;
    int cell = start;
    for (int k = 0; k < taps; ++k) {
        acc = static_cast<float>(double{line[cell]} * double{coefficients[k]} + double{acc});
        if (++cell == length) cell = 0;
    }
    return clampTo(acc, kEstimateLimit);
}

inline void adaptWindow(float* coefficients, const float* line, int length, int start, int taps,
                        float scaledError) noexcept {
    int cell = start;
    for (int k = 0; k < taps; ++k) {
        coefficients[k] = clampTo(
            static_cast<float>(double{scaledError} * double{line[cell]} + double{coefficients[k]}),
            kCoefficientLimit);
        if (++cell == length) cell = 0;
    }
}

}  // namespace

void HumCanceller::cancel(const Sample* input, Sample* output, int begin, int end, float feedback,
                          float gain) noexcept {
    const int length = lineLength_;
    const int taps = tapCount_;
    const double oneMinusFeedback = 1.0 - double{feedback};
    for (int i = begin; i < end; ++i) {
        const auto x = static_cast<float>(input[i]);
        rawLine_[rawWritePos_] = x;
        if (++rawWritePos_ == length) rawWritePos_ = 0;
        const int s = averagedWritePos_;
        averagedLine_[s] = static_cast<float>(oneMinusFeedback * double{x});
        if (++averagedWritePos_ == length) averagedWritePos_ = 0;

        // Both windows start just after the cell written for this sample.
        const float prediction = filterWindow(rawLine_, length, rawWritePos_, coefficients_, taps);
        const auto scaledError =
            static_cast<float>((double{x} - double{prediction}) * double{kStepSize});
        adaptWindow(coefficients_, rawLine_, length, rawWritePos_, taps, scaledError);
        const float estimate =
            filterWindow(averagedLine_, length, averagedWritePos_, coefficients_, taps);

        averagedLine_[s] =
            static_cast<float>(double{feedback} * double{estimate} + double{averagedLine_[s]});
        const float y = clampTo(static_cast<float>((double{x} - double{estimate}) * double{gain}),
                                kEstimateLimit);
        output[i] = static_cast<Sample>(y);  // truncation toward zero
    }
}

}  // namespace brimvale
