// The cancelling path with single-precision fused multiply-add chains.
//
// A tap of the canceller's sums is single(line * coefficient + sum) with the
// product and the sum in double. Both factors are singles, so the product is
// exact in double and only the sum rounds, once to double and once to single.
// A fused multiply-add rounds the same exact value once, to single. The two
// agree except when the sum, rounded to double, lands exactly halfway between
// two singles while the exact sum does not: then the second rounding breaks the
// tie to even, which may be the wrong side. That is rare, but it happens.
//
// So each chain runs fused, at the latency of one fused multiply-add per tap,
// and keeps every partial sum. Afterwards, off the critical path, every tap is
// recomputed the double-rounded way from the kept partial sum before it and
// compared bit for bit with the kept partial sum after it. If all taps agree,
// the fused chain is, tap by tap and by induction from the common start 0, the
// very chain the canceller defines; if any tap differs, the sum is redone tap
// by tap. The check is exact whatever caused a difference.
//
// The estimate of one sample and the prediction of the next need only the
// coefficients just updated, so they run as two chains side by side; the
// critical path per sample is one chain, the scaled error and the update.

#include <cstring>

#include "hum_canceller_kernel.h"
#include "hum_canceller_kernel_steps.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BRIMVALE_FUSED_KERNEL 1
#include <immintrin.h>
#endif

namespace brimvale::cancel_kernel {

#if BRIMVALE_FUSED_KERNEL

using namespace cancel_steps;

namespace {

constexpr int kLanes = 4;  // singles per 128-bit vector, doubles per 256-bit vector
constexpr int kMaxTaps = 200;
// Partial sums of one chain: [0] is the start 0, [k + 1] follows tap k; the
// tail is padding for the last vector of the check.
constexpr int kPartialSums = kMaxTaps + 1 + kLanes;

#define BRIMVALE_FUSED_TARGET __attribute__((target("avx2,fma")))

BRIMVALE_FUSED_TARGET inline __m256d widen(const float* p) noexcept {
    return _mm256_cvtps_pd(_mm_loadu_ps(p));
}

// Nonzero when some tap k < taps of the kept chain differs from the
// double-rounded tap computed from the partial sum before it.
BRIMVALE_FUSED_TARGET inline int chainDiffers(const float* window, const float* coefficients,
                                              const float* partial, int taps) noexcept {
    __m128i differs = _mm_setzero_si128();
    int k = 0;
    for (; k + kLanes <= taps; k += kLanes) {
        const __m256d sum =
            _mm256_add_pd(_mm256_mul_pd(widen(window + k), widen(coefficients + k)),
                          widen(partial + k));
        const __m128i rounded = _mm_castps_si128(_mm256_cvtpd_ps(sum));
        const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(partial + k + 1));
        differs = _mm_or_si128(differs, _mm_xor_si128(rounded, kept));
    }
    if (k < taps) {
        // The lanes past the last tap read padding; leave them out.
        const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
        const __m128i inUse = _mm_cmpgt_epi32(_mm_set1_epi32(taps - k), lane);
        const __m256d sum =
            _mm256_add_pd(_mm256_mul_pd(widen(window + k), widen(coefficients + k)),
                          widen(partial + k));
        const __m128i rounded = _mm_castps_si128(_mm256_cvtpd_ps(sum));
        const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(partial + k + 1));
        differs = _mm_or_si128(differs, _mm_and_si128(inUse, _mm_xor_si128(rounded, kept)));
    }
    return !_mm_testz_si128(differs, differs);
}

// coefficients[k] = adaptedCoefficient(m, window[k], coefficients[k]) for every tap.
BRIMVALE_FUSED_TARGET inline void adapt(float* coefficients, const float* window, float m,
                                        int taps) noexcept {
    const __m256d scaledErr = _mm256_set1_pd(double{m});
    const __m128 upper = _mm_set1_ps(kCoefficientLimit);
    const __m128 lower = _mm_set1_ps(-kCoefficientLimit);
    int k = 0;
    for (; k + kLanes <= taps; k += kLanes) {
        const __m256d sum =
            _mm256_add_pd(_mm256_mul_pd(scaledErr, widen(window + k)), widen(coefficients + k));
        // max then min clamps exactly as clampTo does: no NaN can occur, and a
        // value equal to a limit is that limit either way.
        const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm256_cvtpd_ps(sum), lower), upper);
        _mm_storeu_ps(coefficients + k, clamped);
    }
    for (; k < taps; ++k) coefficients[k] = adaptedCoefficient(m, window[k], coefficients[k]);
}

BRIMVALE_FUSED_TARGET inline float fusedSum(const float* window, const float* coefficients,
                                            float* partial, int taps) noexcept {
    float sum = 0.0f;
    partial[0] = sum;
    for (int k = 0; k < taps; ++k) {
        sum = __builtin_fmaf(window[k], coefficients[k], sum);
        partial[k + 1] = sum;
    }
    return sum;
}

// A checked sum: fused when that is exact, else tap by tap.
BRIMVALE_FUSED_TARGET inline float checkedSum(const float* window, const float* coefficients,
                                              float* partial, int taps,
                                              std::uint64_t& redone) noexcept {
    const float sum = fusedSum(window, coefficients, partial, taps);
    if (__builtin_expect(chainDiffers(window, coefficients, partial, taps), 0)) {
        ++redone;
        return filterSum(window, coefficients, taps);
    }
    return sum;
}

inline void store(float* line, int length, int j, float v) noexcept {
    line[j] = v;
    line[j + length] = v;
}

}  // namespace

BRIMVALE_FUSED_TARGET std::uint64_t cancelFused(Lines& lines, const Sample* input, Sample* output,
                                                int count, float feedback, float gain) noexcept {
    float* const raw = lines.raw;
    float* const averaged = lines.averaged;
    float* const coefficients = lines.coefficients;
    const int length = lines.length;
    const int taps = lines.taps;
    const double oneMinusFeedback = 1.0 - double{feedback};
    int writePos = lines.writePos;
    std::uint64_t redone = 0;

    float estimatePartial[kPartialSums];
    float predictionPartial[kPartialSums];
    std::memset(estimatePartial, 0, sizeof estimatePartial);
    std::memset(predictionPartial, 0, sizeof predictionPartial);

    // The prediction of the first sample: its window starts after its own cell.
    float nextPrediction =
        checkedSum(raw + writePos + 1, coefficients, predictionPartial, taps, redone);
    for (int i = 0; i < count; ++i) {
        const auto x = static_cast<float>(input[i]);
        const int s = writePos;
        store(raw, length, s, x);
        store(averaged, length, s, inputShare(oneMinusFeedback, x));
        if (++writePos == length) writePos = 0;

        const float* const rawWindow = raw + writePos;
        const float* const averagedWindow = averaged + writePos;
        const float prediction = clampTo(nextPrediction, kEstimateLimit);
        adapt(coefficients, rawWindow, scaledError(x, prediction), taps);

        // This sample's estimate and the next sample's prediction, side by side.
        // The next window is this one moved on by a cell; at the wrap the twin
        // cells keep it contiguous.
        const float* const nextRawWindow = rawWindow + 1;
        float estimate = 0.0f;
        nextPrediction = 0.0f;
        for (int k = 0; k < taps; ++k) {
            const float c = coefficients[k];
            estimate = __builtin_fmaf(averagedWindow[k], c, estimate);
            estimatePartial[k + 1] = estimate;
            nextPrediction = __builtin_fmaf(nextRawWindow[k], c, nextPrediction);
            predictionPartial[k + 1] = nextPrediction;
        }
        if (__builtin_expect(
                chainDiffers(averagedWindow, coefficients, estimatePartial, taps) |
                    chainDiffers(nextRawWindow, coefficients, predictionPartial, taps),
                0)) {
            if (chainDiffers(averagedWindow, coefficients, estimatePartial, taps)) {
                ++redone;
                estimate = filterSum(averagedWindow, coefficients, taps);
            }
            if (chainDiffers(nextRawWindow, coefficients, predictionPartial, taps)) {
                ++redone;
                nextPrediction = filterSum(nextRawWindow, coefficients, taps);
            }
        }
        estimate = clampTo(estimate, kEstimateLimit);

        store(averaged, length, s, averagedCell(feedback, estimate, averaged[s]));
        output[i] = outputSample(x, estimate, gain);
    }
    lines.writePos = writePos;
    return redone;
}

bool fusedSupported() noexcept {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return supported;
}

#else  // not x86-64: the portable kernel is the only one

std::uint64_t cancelFused(Lines& lines, const Sample* input, Sample* output, int count,
                          float feedback, float gain) noexcept {
    return cancelPortable(lines, input, output, count, feedback, gain);
}

bool fusedSupported() noexcept { return false; }

#endif

}  // namespace brimvale::cancel_kernel
