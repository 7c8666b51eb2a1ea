#pragma once
// The canceller's arithmetic, one step at a time, shared by every cancelling
// kernel so that they can differ only in how they schedule the steps. Each
// step is computed in double precision and rounded to single exactly once,
// where the canceller's definition rounds; the library is compiled with
// -ffp-contract=off so that no multiply and add are fused behind our back.

#include "block.h"

namespace brimvale::cancel_steps {

inline constexpr float kEstimateLimit = 32000.0f;
inline constexpr float kCoefficientLimit = 100.0f;
inline constexpr float kStepSize = 1e-10f;  // LMS step, not normalised by signal power

inline float clampTo(float v, float limit) noexcept {
    if (v > limit) return limit;
    if (v < -limit) return -limit;
    return v;
}

// One tap of a filter sum: the product and the sum in double, then single.
inline float tap(float lineValue, float coefficient, float sum) noexcept {
    return static_cast<float>(double{lineValue} * double{coefficient} + double{sum});
}

// The whole sum over a contiguous window, tap after tap, unclamped.
inline float filterSum(const float* window, const float* coefficients, int taps) noexcept {
    float sum = 0.0f;
    for (int k = 0; k < taps; ++k) sum = tap(window[k], coefficients[k], sum);
    return sum;
}

inline float scaledError(float x, float prediction) noexcept {
    return static_cast<float>((double{x} - double{prediction}) * double{kStepSize});
}

inline float adaptedCoefficient(float scaledErr, float lineValue, float coefficient) noexcept {
    return clampTo(static_cast<float>(double{scaledErr} * double{lineValue} + double{coefficient}),
                   kCoefficientLimit);
}

// What the averaged line first holds for a new sample: its share of the input.
inline float inputShare(double oneMinusFeedback, float x) noexcept {
    return static_cast<float>(oneMinusFeedback * double{x});
}

// The averaged line's new cell once the estimate is known.
inline float averagedCell(float feedback, float estimate, float inputPart) noexcept {
    return static_cast<float>(double{feedback} * double{estimate} + double{inputPart});
}

inline Sample outputSample(float x, float estimate, float gain) noexcept {
    const float y =
        clampTo(static_cast<float>((double{x} - double{estimate}) * double{gain}), kEstimateLimit);
    return static_cast<Sample>(y);  // truncation toward zero
}

}  // namespace brimvale::cancel_steps
