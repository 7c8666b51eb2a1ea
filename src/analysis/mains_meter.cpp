#include "mains_meter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brimvale {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kBlockSeconds = double(kBlockSamples) / kSampleRate;
constexpr double kGridHz = 0.01;
// A hum stands out when its power over the window is this many times what
// noise of the same level would give at one frequency (a steady tone gives
// about two thirds of the window's length in blocks: 33 to 83).
constexpr double kStandsOut = 8.0;
constexpr double kFullScale = 32768.0;

// Plain products: the library's complex product guards against infinities
// at many times the cost, and none can arise here.
using Complex = std::complex<double>;
Complex times(Complex a, Complex b) noexcept {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// Hann weights for the newest `count` blocks, oldest first.
std::array<double, MainsMeter::kHistoryBlocks> hannWindow(int count) noexcept {
    std::array<double, MainsMeter::kHistoryBlocks> window{};
    for (int k = 0; k < count; ++k) {
        window[std::size_t(k)] = 0.5 - 0.5 * std::cos(kTwoPi * (k + 0.5) / count);
    }
    return window;
}

}  // namespace

MainsMeter::MainsMeter() noexcept { restart(); }

void MainsMeter::restart() noexcept {
    for (std::size_t c = 0; c < kNominalHz.size(); ++c) {
        for (int h = 1; h <= kHarmonics; ++h) {
            oscillators_[c][std::size_t(h - 1)] = 1.0;
            steps_[c][std::size_t(h - 1)] =
                std::polar(1.0, -kTwoPi * h * kNominalHz[c] / double(kSampleRate));
        }
    }
    newest_ = -1;
    blocks_ = 0;
}

void MainsMeter::addBlock(const Sample* input, const Sample* output, float outputGain,
                          bool cancelling) noexcept {
    newest_ = (newest_ + 1) % kHistoryBlocks;
    blocks_ = std::min(blocks_ + 1, kHistoryBlocks);
    BlockSums& sums = history_[std::size_t(newest_)];
    sums.cancelling = cancelling;
    const double unscale = outputGain > 0.0f ? 1.0 / double(outputGain) : 1.0;
    for (std::size_t c = 0; c < kNominalHz.size(); ++c) {
        for (std::size_t h = 0; h < kHarmonics; ++h) {
            Complex phasor = oscillators_[c][h];
            const Complex step = steps_[c][h];
            Complex in = 0.0;
            Complex out = 0.0;
            for (int n = 0; n < kBlockSamples; ++n) {
                in += double(input[n]) * phasor;
                out += double(output[n]) * phasor;
                phasor = times(phasor, step);
            }
            // Kept on the unit circle, so that long runs do not drift in level.
            oscillators_[c][h] = phasor / std::abs(phasor);
            sums.input[c][h] = in;
            sums.output[c][h] = out * unscale;
        }
    }
}

const MainsMeter::BlockSums& MainsMeter::fromNewest(int age) const noexcept {
    return history_[std::size_t((newest_ - age + kHistoryBlocks) % kHistoryBlocks)];
}

double MainsMeter::harmonicPower(int nominal, int harmonic, double offsetHz, const Window& window,
                                 int blocks, bool output) const noexcept {
    // Turning back by h * d a block, oldest block first.
    const Complex turn = std::polar(1.0, -kTwoPi * harmonic * offsetHz * kBlockSeconds);
    Complex rotation = 1.0;
    Complex sum = 0.0;
    for (int k = 0; k < blocks; ++k) {
        const BlockSums& sums = fromNewest(blocks - 1 - k);
        const auto& line = output ? sums.output : sums.input;
        sum += window[std::size_t(k)] *
               times(line[std::size_t(nominal)][std::size_t(harmonic - 1)], rotation);
        rotation = times(rotation, turn);
    }
    return std::norm(sum);
}

double MainsMeter::harmonicSum(int nominal, double offsetHz, const Window& window,
                               int blocks) const noexcept {
    double power = 0.0;
    for (int h = 1; h <= kHarmonics; ++h) {
        power += harmonicPower(nominal, h, offsetHz, window, blocks, false);
    }
    return power;
}

std::optional<MainsReading> MainsMeter::measure() const noexcept {
    if (blocks_ < kMinBlocks) return std::nullopt;
    const int blocks = blocks_;
    const Window window = hannWindow(blocks);
    const int steps = int(std::lround(kMaxOffsetHz / kGridHz));
    double bestPower = -1.0;
    int bestNominal = 0;
    int bestStep = 0;
    std::array<double, 3> around{};  // the best power and its grid neighbours
    for (int c = 0; c < int(kNominalHz.size()); ++c) {
        double previous = 0.0;
        double current = harmonicSum(c, -steps * kGridHz, window, blocks);
        for (int i = -steps; i <= steps; ++i) {
            const double next = i < steps ? harmonicSum(c, (i + 1) * kGridHz, window, blocks) : 0.0;
            if (current > bestPower) {
                bestPower = current;
                bestNominal = c;
                bestStep = i;
                around = {i > -steps ? previous : current, current, i < steps ? next : current};
            }
            previous = current;
            current = next;
        }
    }
    // What noise alone would give: the sums' powers, as if they did not add up.
    double noise = 0.0;
    double windowSum = 0.0;
    for (int k = 0; k < blocks; ++k) {
        const double w = window[std::size_t(k)];
        windowSum += w;
        for (const Complex& sum : fromNewest(blocks - 1 - k).input[std::size_t(bestNominal)]) {
            noise += w * w * std::norm(sum);
        }
    }
    if (bestPower <= 0.0 || bestPower < kStandsOut * noise) return std::nullopt;

    // The peak between grid points, from the parabola through the three.
    const double bend = around[0] - 2.0 * around[1] + around[2];
    const double shift =
        bend < 0.0 ? std::clamp(0.5 * (around[0] - around[2]) / bend, -0.5, 0.5) : 0.0;
    MainsReading reading;
    reading.nominalHz = kNominalHz[std::size_t(bestNominal)];
    reading.frequencyHz = reading.nominalHz + (bestStep + shift) * kGridHz;
    // A harmonic of amplitude A sums to A/2 * samples a block, times the window's sum.
    const double amplitude = 2.0 * std::sqrt(bestPower) / (windowSum * kBlockSamples);
    reading.humDbfs = 20.0 * std::log10(std::max(amplitude, 1e-6) / kFullScale);
    return reading;
}

std::optional<double> MainsMeter::humRemovedDb(const MainsReading& reading) const noexcept {
    if (blocks_ < kRemovalBlocks) return std::nullopt;
    for (int age = 0; age < kRemovalBlocks; ++age) {
        if (!fromNewest(age).cancelling) return std::nullopt;
    }
    const int nominal = reading.nominalHz == kNominalHz[0] ? 0 : 1;
    const double offset = reading.frequencyHz - reading.nominalHz;
    const Window window = hannWindow(kRemovalBlocks);
    double in = 0.0;
    double out = 0.0;
    for (int h = 1; h <= kHarmonics; ++h) {
        in += harmonicPower(nominal, h, offset, window, kRemovalBlocks, false);
        out += harmonicPower(nominal, h, offset, window, kRemovalBlocks, true);
    }
    if (in <= 0.0) return std::nullopt;
    // An output with no trace of hum left: as good as the measurement can tell.
    constexpr double kMostMeasurable = 90.0;
    if (out <= 0.0) return kMostMeasurable;
    return std::min(10.0 * std::log10(in / out), kMostMeasurable);
}

}  // namespace brimvale
