/*
 * Finds the harmonics of two real pictures with one complex radix-2 transform. prepare sets the
 * size and fills the turning factors; transform then packs the pictures into work_, transforms
 * them in place and separates the two results. prepare must come first, and since each transform
 * overwrites work_, calls on one object must not overlap.
 */
#include "period_spectrum.h"

#include <utility>

namespace brimvale {

double portableSinPi(double x) noexcept {
    constexpr double kPi = 3.141592653589793;
    x -= 2.0 * static_cast<double>(static_cast<long long>(x / 2.0));  // now |x| < 2
    if (x > 1.0) x -= 2.0;
    if (x < -1.0) x += 2.0;
    // Folding about a half keeps the sine and leaves |x| at most 0.5, where the series converges
    // fast: 0.75 becomes 0.25.
    if (x > 0.5) x = 1.0 - x;
    if (x < -0.5) x = -1.0 - x;
    const double z = kPi * x;
    const double z2 = z * z;
    double term = z;
    double sum = z;
    for (int k = 1; k < 14; ++k) {
        term = -term * z2 / double((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

void fillTurns(std::complex<double>* turns, int n) noexcept {
    for (int j = 0; j < n / 2; ++j) {
        const double x = 2.0 * double(j) / double(n);
        // The cosine is the sine a quarter turn on, hence x + 0.5.
        turns[j] = {portableSinPi(x + 0.5), -portableSinPi(x)};
    }
}

void transformInPlace(std::complex<double>* data, int n,
                      const std::complex<double>* turns) noexcept {
    for (int i = 0, j = 0; i < n; ++i) {  // into bit-reversed order
        if (i < j) std::swap(data[i], data[j]);
        int bit = n >> 1;
        // Adds one to j with the carry running from the top bit down, so for n = 8 j goes 0, 4, 2,
        // 6, 1, 5, 3, 7.
        for (; j & bit; bit >>= 1) j ^= bit;
        j |= bit;
    }
    for (int span = 1; span < n; span *= 2) {
        // The table is spaced for the full n, so shorter spans skip through it: n = 8 with span 2
        // uses turns 0 and 2.
        const int stride = n / (2 * span);
        for (int start = 0; start < n; start += 2 * span) {
            for (int k = 0; k < span; ++k) {
                const std::complex<double> w = turns[k * stride];
                const std::complex<double> u = data[start + k];
                const std::complex<double> v0 = data[start + k + span];
                const std::complex<double> v = {w.real() * v0.real() - w.imag() * v0.imag(),
                                                w.real() * v0.imag() + w.imag() * v0.real()};
                data[start + k] = u + v;
                data[start + k + span] = u - v;
            }
        }
    }
}

void PeriodSpectrum::prepare(int cells) noexcept {
    cells_ = cells;
    fillTurns(turns_, cells);
}

void PeriodSpectrum::transform(const double* first, const double* second, std::complex<double>* a,
                               std::complex<double>* b) noexcept {
    const int n = cells_;
    // Both pictures in one complex transform.
    for (int i = 0; i < n; ++i) work_[i] = {first[i], second[i]};
    transformInPlace(work_, n, turns_);
    // Apart again: A[k] = (Z[k] + conj Z[n-k]) / 2, B[k] = (Z[k] - conj Z[n-k]) / 2i.
    for (int k = 0; k <= n / 2; ++k) {
        const std::complex<double> z = work_[k];
        // The mask turns n - 0 into cell 0 instead of reading past the data; it works because n is
        // a power of two.
        const std::complex<double> m = std::conj(work_[(n - k) & (n - 1)]);
        a[k] = {(z.real() + m.real()) / 2.0, (z.imag() + m.imag()) / 2.0};
        b[k] = {(z.imag() - m.imag()) / 2.0, (m.real() - z.real()) / 2.0};
    }
}

}  // namespace brimvale
