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
    // Scratch of the same shape in double precision, for a kernel that wants
    // the values widened; its contents on entry are undefined.
    double* rawWide;
    double* averagedWide;
    double* coefficientsWide;
    // Receives the clamped hum estimate of every sample cancelled: count cells.
    float* estimates;
    // Whether the wide scratch already holds the lines and coefficients: a
    // kernel that keeps it so sets this, and whoever changes them otherwise
    // (between calls) clears it.
    bool wideCurrent = false;
};

// Storage behind Lines for lines of up to LineCapacity cells and up to
// CoefficientCapacity taps, with room for a vector read past the last tap.
template <int LineCapacity, int CoefficientCapacity>
struct Workspace {
    float raw[2 * LineCapacity] = {};
    float averaged[2 * LineCapacity] = {};
    double rawWide[2 * LineCapacity] = {};
    double averagedWide[2 * LineCapacity] = {};
    double coefficientsWide[CoefficientCapacity] = {};
};

// Both kernels cancel count samples (count > 0), continuing from `lines`.

// Each tap rounded through double precision as written; runs anywhere.
// Returns 0 (it never redoes a sum).
std::uint64_t cancelPortable(Lines& lines, const Sample* input, Sample* output, int count,
                             float feedback, float gain) noexcept;

// Single-precision fused multiply-add chains, each checked tap by tap against
// the double-rounded taps and redone the portable way where it differs. Needs
// x86-64 with AVX2 and FMA: call only when fusedSupported(). Returns the
// number of sums redone.
std::uint64_t cancelFused(Lines& lines, const Sample* input, Sample* output, int count,
                          float feedback, float gain) noexcept;

// Whether this processor and build can run cancelFused.
bool fusedSupported() noexcept;

}  // namespace brimvale::cancel_kernel
