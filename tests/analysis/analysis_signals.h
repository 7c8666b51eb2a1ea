#pragma once
// Signals for the analysis tests: hum under noise or under a programme, and
// feeding a sound through the chain and the tap block by block.

#include <cstdint>
#include <vector>

#include "dsp/block.h"

namespace brimvale::test {

// Notes of a few harmonics each, a new one every quarter second, under a
// little noise: something to listen to over the hum.
std::vector<Sample> programme(std::size_t count, std::uint32_t seed, double amplitude);

// a + b, sample by sample, clamped to the sample range.
std::vector<Sample> mix(const std::vector<Sample>& a, const std::vector<Sample>& b);

// The amplitude of the component at `frequency` over samples [begin, end), by
// a Hann-windowed Fourier sum, written out sample by sample.
double amplitudeAt(const std::vector<Sample>& samples, std::size_t begin, std::size_t end,
                   double frequency);

}  // namespace brimvale::test
