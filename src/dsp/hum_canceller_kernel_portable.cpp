// The cancelling path in plain C++, every tap rounded through double precision.
//
// Each sum is a chain: a tap cannot start before the previous one is rounded.
// The estimate of one sample and the prediction of the next both need only
// the coefficients just updated, so they are computed in one loop as two
// independent chains that the processor runs side by side.

#include "hum_canceller_kernel.h"
#include "hum_canceller_kernel_steps.h"

namespace brimvale::cancel_kernel {

using namespace cancel_steps;

namespace {

// Stores v in cell j of a doubled line and in its twin.
inline void store(float* line, int length, int j, float v) noexcept {
    line[j] = v;
    line[j + length] = v;
}

}  // namespace

std::uint64_t cancelPortable(Lines& lines, const Sample* input, Sample* output, int count,
                             float feedback, float gain) noexcept {
    float* const raw = lines.raw;
    float* const averaged = lines.averaged;
    float* const coefficients = lines.coefficients;
    float* const estimates = lines.estimates;
    const int length = lines.length;
    const int taps = lines.taps;
    const double oneMinusFeedback = 1.0 - double{feedback};
    int writePos = lines.writePos;

    // The prediction of the first sample: its window starts after its own cell.
    float nextPrediction = filterSum(raw + writePos + 1, coefficients, taps);
    for (int i = 0; i < count; ++i) {
        const auto x = static_cast<float>(input[i]);
        const int s = writePos;
        store(raw, length, s, x);
        // The averaged cell is first the input's share; the estimate's window
        // never includes it, so it is stored once, when complete.
        const float share = inputShare(oneMinusFeedback, x);
        if (++writePos == length) writePos = 0;

        const float* const rawWindow = raw + writePos;
        const float* const averagedWindow = averaged + writePos;
        const float prediction = clampTo(nextPrediction, kEstimateLimit);
        const float m = scaledError(x, prediction);
        for (int k = 0; k < taps; ++k) {
            coefficients[k] = adaptedCoefficient(m, rawWindow[k], coefficients[k]);
        }
        // The next sample's window is this one moved on by a cell; at the wrap
        // the twin cells make it contiguous all the same.
        const float* const nextRawWindow = rawWindow + 1;
        float estimate = 0.0f;
        nextPrediction = 0.0f;
        for (int k = 0; k < taps; ++k) {
            estimate = tap(averagedWindow[k], coefficients[k], estimate);
            nextPrediction = tap(nextRawWindow[k], coefficients[k], nextPrediction);
        }
        estimate = clampTo(estimate, kEstimateLimit);
        estimates[i] = estimate;

        store(averaged, length, s, averagedCell(feedback, estimate, share));
        output[i] = outputSample(x, estimate, gain);
    }
    lines.writePos = writePos;
    return 0;
}

}  // namespace brimvale::cancel_kernel
