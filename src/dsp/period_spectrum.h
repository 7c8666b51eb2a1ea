#pragma once
// The harmonics of a picture of one period: a radix-2 transform over the
// cells, with its turning factors from our own series for sin, so that every
// build gets the same harmonics bit for bit (libm's sin and cos differ
// between builds, and the tracking canceller's output must not).

#include <complex>

namespace brimvale {

class PeriodSpectrum {
public:
    static constexpr int kMaxCells = 4096;

    // Prepares for pictures of `cells` cells, a power of two from 2 to
    // kMaxCells. Not for the audio thread's hot path, though it allocates nothing.
    void prepare(int cells) noexcept;

    // The harmonics 0 .. cells/2 of two real pictures at once: a[k] and b[k]
    // receive sum over c of picture[c] * e^(-2 pi i k c / cells).
    void transform(const double* first, const double* second, std::complex<double>* a,
                   std::complex<double>* b) noexcept;

private:
    int cells_ = 0;
    std::complex<double> turns_[kMaxCells / 2];
    std::complex<double> work_[kMaxCells];
};

// sin(pi * x) from its series, the same on every build.
double portableSinPi(double x) noexcept;

// e^(-2 pi i j / n) for j = 0 .. n/2 - 1, from portableSinPi.
void fillTurns(std::complex<double>* turns, int n) noexcept;

// The discrete Fourier transform of n (a power of two) values in place:
// data[k] = sum over c of data[c] * e^(-2 pi i k c / n), with turns from fillTurns(n).
void transformInPlace(std::complex<double>* data, int n,
                      const std::complex<double>* turns) noexcept;

}  // namespace brimvale
