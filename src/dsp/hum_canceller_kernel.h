#pragma once
// The cancelling path of HumCanceller, in interchangeable kernels. Every kernel
// gives the same results bit for bit; they differ in speed and in the
// instructions they need.

#include <cstdint>

#include "block.h"

namespace brimvale::cancel_kernel {

// The canceller's state as a kernel works on it. Each line is held twice over:
// cell j and cell j + length always hold the same value, so every window of
// taps is contiguous however it wraps.
struct Lines {
    float* raw;           // 2 * length cells
    float* averaged;      // 2 * length cells
    float* coefficients;  // taps in use
    int length;
    int taps;
    int writePos;  // the cell the next sample goes to, in both lines
};

// Cancels count samples (count > 0), continuing from `lines`.
using Function = std::uint64_t (*)(Lines& lines, const Sample* input, Sample* output, int count,
                                   float feedback, float gain) noexcept;

// Each tap rounded through double precision as written; runs anywhere.
// Returns 0 (it never redoes a sum).
std::uint64_t cancelPortable(Lines& lines, const Sample* input, Sample* output, int count,
                             float feedback, float gain) noexcept;

// Single-precision fused multiply-add chains, each checked against the
// double-rounded taps and redone those where it could differ. Needs
// x86-64 with AVX2 and FMA: call only when fusedSupported(). Returns the
// number of sums redone the portable way.
std::uint64_t cancelFused(Lines& lines, const Sample* input, Sample* output, int count,
                          float feedback, float gain) noexcept;

// Whether this processor and build can run cancelFused.
bool fusedSupported() noexcept;

}  // namespace brimvale::cancel_kernel
