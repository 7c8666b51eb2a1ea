/*
 * Compares the strength of the second buzz in the input and the output. Each block is mixed with
 * running oscillators, one a harmonic, into sums that become two powers when a second is full; the
 * ratio is taken over the last whole seconds. A changed fundamental or mains frequency starts
 * everything afresh.
 */
#include "other_buzz_meter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brimvale {
namespace {

// How near a mains harmonic, as far as the mains may drift, a harmonic of the
// second buzz is the mains canceller's.
bool nearMains(double frequency, double mainsHz) {
    if (mainsHz <= 0.0) return false;
    // With 50 Hz mains, 148 Hz lies 2 from 150, within 2 + 1.48, and is left out; 125 Hz lies 25
    // away and is counted. Below half the mains frequency the nearest multiple is 0, which is no
    // harmonic.
    const double nearest = std::round(frequency / mainsHz) * mainsHz;
    return nearest > 0.0 && std::abs(frequency - nearest) < 2.0 + 0.01 * frequency;
}

}  // namespace

void OtherBuzzMeter::restart(double fundamental, double mainsHz) noexcept {
    fundamental_ = fundamental;
    mainsHz_ = mainsHz;
    harmonics_ = 0;
    // A fundamental of 150 Hz gives 26 harmonics, up to 3900 Hz, as the 27th would lie at 4050.
    for (int h = 1; h <= kHarmonics && h * fundamental < kTopHz; ++h) {
        const auto i = std::size_t(h - 1);
        counted_[i] = !nearMains(h * fundamental, mainsHz);
        oscillators_[i] = 1.0;
        steps_[i] = std::polar(1.0, -2.0 * std::numbers::pi * h * fundamental / kSampleRate);
        harmonics_ = h;
    }
    inputSums_.fill({});
    outputSums_.fill({});
    blocksThisSecond_ = 0;
    seconds_ = 0;
}

void OtherBuzzMeter::addBlock(const Sample* input, const Sample* output, float outputGain,
                              double fundamental, double mainsHz) noexcept {
    // The first buzz differs from the initial 0, so this also sets up the oscillators.
    if (fundamental != fundamental_ || mainsHz != mainsHz_) restart(fundamental, mainsHz);
    if (fundamental <= 0.0 || outputGain <= 0.0f) {
        seconds_ = 0;
        return;
    }
    for (int h = 0; h < harmonics_; ++h) {
        const auto i = std::size_t(h);
        if (!counted_[i]) continue;
        Complex turn = oscillators_[i];
        Complex in{}, out{};
        for (int n = 0; n < kBlockSamples; ++n) {
            in += double(input[n]) * turn;
            out += double(output[n]) * turn;
            turn *= steps_[i];
        }
        // The phase carries over to the next block; the division stops rounding from changing the
        // length.
        oscillators_[i] = turn / std::abs(turn);
        inputSums_[i] += in;
        outputSums_[i] += out / double(outputGain);
    }
    if (++blocksThisSecond_ < kBlocksPerSecond) return;
    double inPower = 0.0, outPower = 0.0;
    for (int h = 0; h < harmonics_; ++h) {
        // Squared only after the whole second is summed, so that sound off the harmonic largely
        // cancels. Harmonics not counted add 0.
        inPower += std::norm(inputSums_[std::size_t(h)]);
        outPower += std::norm(outputSums_[std::size_t(h)]);
    }
    for (int s = 1; s < kSeconds; ++s) {
        inputPower_[std::size_t(s - 1)] = inputPower_[std::size_t(s)];
        outputPower_[std::size_t(s - 1)] = outputPower_[std::size_t(s)];
    }
    inputPower_.back() = inPower;
    outputPower_.back() = outPower;
    if (seconds_ < kSeconds) ++seconds_;
    inputSums_.fill({});
    outputSums_.fill({});
    blocksThisSecond_ = 0;
}

std::optional<double> OtherBuzzMeter::removedDb() const noexcept {
    if (seconds_ < kSeconds) return std::nullopt;
    double in = 0.0, out = 0.0;
    for (int s = 0; s < kSeconds; ++s) {
        in += inputPower_[std::size_t(s)];
        out += outputPower_[std::size_t(s)];
    }
    if (in <= 0.0) return std::nullopt;
    // The output's floor: a buzz removed to nothing reads as far down as the
    // samples' own rounding.
    constexpr double kFloor = 1e-3;
    // The first term keeps the result below 120 dB, the second keeps the divisor above zero.
    return 10.0 * std::log10(in / std::max(out, in * 1e-12 + kFloor));
}

}  // namespace brimvale
