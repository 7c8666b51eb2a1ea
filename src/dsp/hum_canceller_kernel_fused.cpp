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
// and keeps every partial sum. Then, off the critical path, every tap is
// recomputed the double-rounded way from the kept partial sum before it and
// compared bit for bit with the kept partial sum after it. If all taps agree,
// the fused chain is, tap by tap and by induction from the common start 0, the
// very chain the canceller defines; if any tap differs, the sum is redone tap
// by tap. The check is exact whatever caused a difference.
//
// The double-rounded taps and the coefficient update use a double-precision
// fused multiply-add: with the product exact in double it rounds exactly as a
// multiply followed by an add. Lines and coefficients are kept widened to
// double beside their single values, so the checks convert only partial sums.
//
// The estimate of one sample and the prediction of the next need only the
// coefficients just updated, so they run as two chains side by side; the
// critical path per sample is one chain, the scaled error and the update.

#include "hum_canceller_kernel.h"
#include "hum_canceller_kernel_steps.h"

// BRIMVALE_NO_FUSED_KERNEL builds what other architectures get, for tests.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(BRIMVALE_NO_FUSED_KERNEL)
#define BRIMVALE_FUSED_KERNEL 1
#include <immintrin.h>
#endif

namespace brimvale::cancel_kernel {

#if BRIMVALE_FUSED_KERNEL

using namespace cancel_steps;

namespace {

constexpr int kLanes = 4;  // doubles per 256-bit vector, singles per 128-bit vector
constexpr int kMaxTaps = 200;
// Partial sums of one chain: [0] is the start 0, [k + 1] follows tap k; the
// tail is room for the last vector of a check.
constexpr int kPartialSums = kMaxTaps + 1 + kLanes;

#define BRIMVALE_FUSED_TARGET __attribute__((target("avx2,fma")))

// The taps of one check vector that lie before `taps`, as a lane mask.
BRIMVALE_FUSED_TARGET inline __m128i lanesBefore(int taps, int k) noexcept {
    return _mm_cmpgt_epi32(_mm_set1_epi32(taps - k), _mm_setr_epi32(0, 1, 2, 3));
}

// The bits in which taps k..k+3, recomputed the double-rounded way from the
// kept partial sums before them, differ from the kept partial sums after them.
BRIMVALE_FUSED_TARGET inline __m128i tapDifferences(const double* window,
                                                    const double* coefficients,
                                                    const float* partial, int k) noexcept {
    const __m256d sum =
        _mm256_fmadd_pd(_mm256_loadu_pd(window + k), _mm256_loadu_pd(coefficients + k),
                        _mm256_cvtps_pd(_mm_loadu_ps(partial + k)));
    const __m128i rounded = _mm_castps_si128(_mm256_cvtpd_ps(sum));
    return _mm_xor_si128(rounded,
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(partial + k + 1)));
}

// Whether some tap of a kept chain is not the double-rounded tap.
BRIMVALE_FUSED_TARGET inline bool chainDiffers(const double* window, const double* coefficients,
                                               const float* partial, int taps) noexcept {
    __m128i differs = _mm_setzero_si128();
    int k = 0;
    for (; k + kLanes <= taps; k += kLanes) {
        differs = _mm_or_si128(differs, tapDifferences(window, coefficients, partial, k));
    }
    if (k < taps) {
        differs = _mm_or_si128(
            differs,
            _mm_and_si128(lanesBefore(taps, k), tapDifferences(window, coefficients, partial, k)));
    }
    return !_mm_testz_si128(differs, differs);
}

// The same for two chains over the same coefficients, in one pass.
struct ChainDifferences {
    bool first;
    bool second;
};
BRIMVALE_FUSED_TARGET inline ChainDifferences chainsDiffer(
    const double* firstWindow, const float* firstPartial, const double* secondWindow,
    const float* secondPartial, const double* coefficients, int taps) noexcept {
    __m128i first = _mm_setzero_si128();
    __m128i second = _mm_setzero_si128();
    int k = 0;
    for (; k + kLanes <= taps; k += kLanes) {
        first = _mm_or_si128(first, tapDifferences(firstWindow, coefficients, firstPartial, k));
        second = _mm_or_si128(second, tapDifferences(secondWindow, coefficients, secondPartial, k));
    }
    if (k < taps) {
        const __m128i inUse = lanesBefore(taps, k);
        first = _mm_or_si128(first, _mm_and_si128(inUse, tapDifferences(firstWindow, coefficients,
                                                                        firstPartial, k)));
        second = _mm_or_si128(
            second,
            _mm_and_si128(inUse, tapDifferences(secondWindow, coefficients, secondPartial, k)));
    }
    return {!_mm_testz_si128(first, first), !_mm_testz_si128(second, second)};
}

// The coefficient update of every tap, single and widened. The clamp is left
// off the critical path: the update is stored unclamped and clamped afterwards
// only when some coefficient went past the limit, which gives the same values
// since clamping commutes with rounding to single (the limits are singles).
BRIMVALE_FUSED_TARGET inline void adapt(float* coefficients, double* coefficientsWide,
                                        const double* window, float scaledErr, int taps) noexcept {
    const __m256d m = _mm256_set1_pd(double{scaledErr});
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 limit = _mm_set1_ps(kCoefficientLimit);
    __m128 beyond = _mm_setzero_ps();
    int k = 0;
    for (; k + kLanes <= taps; k += kLanes) {
        const __m128 c = _mm256_cvtpd_ps(
            _mm256_fmadd_pd(m, _mm256_loadu_pd(window + k), _mm256_loadu_pd(coefficientsWide + k)));
        _mm_storeu_ps(coefficients + k, c);
        _mm256_storeu_pd(coefficientsWide + k, _mm256_cvtps_pd(c));
        beyond = _mm_or_ps(beyond, _mm_cmpgt_ps(_mm_and_ps(c, magnitude), limit));
    }
    for (; k < taps; ++k) {
        coefficients[k] =
            adaptedCoefficient(scaledErr, static_cast<float>(window[k]), coefficients[k]);
        coefficientsWide[k] = coefficients[k];
    }
    if (__builtin_expect(_mm_movemask_ps(beyond) != 0, 0)) {
        // max then min clamps as clampTo does: no NaN can occur here.
        for (k = 0; k + kLanes <= taps; k += kLanes) {
            const __m128 c = _mm_min_ps(
                _mm_max_ps(_mm_loadu_ps(coefficients + k), _mm_sub_ps(_mm_setzero_ps(), limit)),
                limit);
            _mm_storeu_ps(coefficients + k, c);
            _mm256_storeu_pd(coefficientsWide + k, _mm256_cvtps_pd(c));
        }
        // The scalar tail above is clamped already.
    }
}

BRIMVALE_FUSED_TARGET inline float fusedSum(const float* window, const float* coefficients,
                                            float* partial, int taps) noexcept {
    float sum = 0.0f;
    for (int k = 0; k < taps; ++k) {
        sum = __builtin_fmaf(window[k], coefficients[k], sum);
        partial[k + 1] = sum;
    }
    return sum;
}

inline void store(float* line, double* wide, int length, int j, float v) noexcept {
    line[j] = v;
    line[j + length] = v;
    wide[j] = v;
    wide[j + length] = v;
}

BRIMVALE_FUSED_TARGET inline void widen(double* wide, const float* values, int n) noexcept {
    for (int k = 0; k < n; ++k) wide[k] = values[k];
}

}  // namespace

BRIMVALE_FUSED_TARGET std::uint64_t cancelFused(Lines& lines, const Sample* input, Sample* output,
                                                int count, float feedback, float gain) noexcept {
    float* const raw = lines.raw;
    float* const averaged = lines.averaged;
    float* const coefficients = lines.coefficients;
    float* const estimates = lines.estimates;
    double* const rawWide = lines.rawWide;
    double* const averagedWide = lines.averagedWide;
    double* const coefficientsWide = lines.coefficientsWide;
    const int length = lines.length;
    const int taps = lines.taps;
    const double oneMinusFeedback = 1.0 - double{feedback};
    int writePos = lines.writePos;
    std::uint64_t redone = 0;

    // Every store below keeps the wide copies too, so a run of calls widens once.
    if (!lines.wideCurrent) {
        widen(rawWide, raw, 2 * length);
        widen(averagedWide, averaged, 2 * length);
        widen(coefficientsWide, coefficients, taps);
        // The check's last vector may read past the last tap; give it numbers.
        for (int k = taps; k < taps + kLanes; ++k) coefficientsWide[k] = 0.0;
        lines.wideCurrent = true;
    }
    float estimatePartial[kPartialSums] = {};
    float predictionPartial[kPartialSums] = {};

    // The prediction of the first sample: its window starts after its own cell.
    float nextPrediction = fusedSum(raw + writePos + 1, coefficients, predictionPartial, taps);
    if (__builtin_expect(
            chainDiffers(rawWide + writePos + 1, coefficientsWide, predictionPartial, taps), 0)) {
        ++redone;
        nextPrediction = filterSum(raw + writePos + 1, coefficients, taps);
    }
    for (int i = 0; i < count; ++i) {
        const auto x = static_cast<float>(input[i]);
        const int s = writePos;
        store(raw, rawWide, length, s, x);
        // The averaged cell is first the input's share; the estimate's window
        // never includes it, so it is stored once, when complete.
        const float share = inputShare(oneMinusFeedback, x);
        if (++writePos == length) writePos = 0;

        const float prediction = clampTo(nextPrediction, kEstimateLimit);
        adapt(coefficients, coefficientsWide, rawWide + writePos, scaledError(x, prediction), taps);

        // This sample's estimate and the next sample's prediction, side by side.
        // The next window is this one moved on by a cell; at the wrap the twin
        // cells keep it contiguous.
        const float* const averagedWindow = averaged + writePos;
        const float* const nextRawWindow = raw + writePos + 1;
        float estimate = 0.0f;
        nextPrediction = 0.0f;
        for (int k = 0; k < taps; ++k) {
            const float c = coefficients[k];
            estimate = __builtin_fmaf(averagedWindow[k], c, estimate);
            estimatePartial[k + 1] = estimate;
            nextPrediction = __builtin_fmaf(nextRawWindow[k], c, nextPrediction);
            predictionPartial[k + 1] = nextPrediction;
        }
        const auto [estimateDiffers, predictionDiffers] =
            chainsDiffer(averagedWide + writePos, estimatePartial, rawWide + writePos + 1,
                         predictionPartial, coefficientsWide, taps);
        if (__builtin_expect(estimateDiffers | predictionDiffers, 0)) {
            if (estimateDiffers) estimate = filterSum(averagedWindow, coefficients, taps);
            if (predictionDiffers) nextPrediction = filterSum(nextRawWindow, coefficients, taps);
            redone += unsigned{estimateDiffers} + unsigned{predictionDiffers};
        }
        estimate = clampTo(estimate, kEstimateLimit);
        estimates[i] = estimate;

        store(averaged, averagedWide, length, s, averagedCell(feedback, estimate, share));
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

#else  // not x86-64 (or built as if not): the portable kernel is the only one

std::uint64_t cancelFused(Lines& lines, const Sample* input, Sample* output, int count,
                          float feedback, float gain) noexcept {
    return cancelPortable(lines, input, output, count, feedback, gain);
}

bool fusedSupported() noexcept { return false; }

#endif

}  // namespace brimvale::cancel_kernel
