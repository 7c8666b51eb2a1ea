#pragma once
// The mains frequency, measured from the input, and the hum the canceller
// removes, measured at the mains harmonics on the input and the output.
//
// Each block, every harmonic h = 1 .. kHarmonics of both nominal frequencies
// (50 and 60 Hz) is mixed down to 0 Hz and summed over the block, for the
// input and the output, and kept for the last kHistoryBlocks blocks. A hum at
// f0 + d then turns in those sums by h * d a block. The measurement looks for
// the offset d (within +-kMaxOffsetHz) at which all harmonics together are
// strongest, over a Hann window of the newest blocks: a harmonic-sum Fourier
// transform, fine enough to read 0.01 Hz after a few seconds and unmoved by a
// programme over the hum. The hum removed is the input's over the output's
// power at the harmonics so found, over the last kRemovalBlocks, the Volume
// gain taken out.

#include <array>
#include <complex>
#include <optional>

#include "dsp/block.h"

namespace brimvale {

struct MainsReading {
    int nominalHz = 0;         // 50 or 60
    double frequencyHz = 0.0;  // the measured mains frequency
    double humDbfs = 0.0;      // the input's hum, all harmonics measured together
};

class MainsMeter {
public:
    static constexpr int kHarmonics = 5;
    static constexpr int kHistoryBlocks = 5 * kBlocksPerSecond;  // the longest measuring window
    static constexpr int kMinBlocks = 2 * kBlocksPerSecond;      // before the first reading
    static constexpr int kRemovalBlocks = 3 * kBlocksPerSecond;
    static constexpr double kMaxOffsetHz = 0.6;
    static constexpr std::array<int, 2> kNominalHz{50, 60};

    MainsMeter() noexcept;

    // One block of input and output; outputGain is the gain the output was
    // scaled by (1 when it was not), cancelling says whether a hum mode made it.
    void addBlock(const Sample* input, const Sample* output, float outputGain,
                  bool cancelling) noexcept;
    // Drops everything measured (after a gap in the blocks).
    void restart() noexcept;
    // Too few blocks yet for a reading.
    bool warmingUp() const noexcept { return blocks_ < kMinBlocks; }

    // The mains frequency over the newest blocks, or nothing when no hum
    // stands out of the input.
    std::optional<MainsReading> measure() const noexcept;
    // The hum removed in dB at the reading's harmonics, or nothing before the
    // hum modes have made the last kRemovalBlocks.
    std::optional<double> humRemovedDb(const MainsReading& reading) const noexcept;

private:
    using Complex = std::complex<double>;
    struct BlockSums {
        std::array<std::array<Complex, kHarmonics>, 2> input{};  // [nominal][harmonic - 1]
        std::array<std::array<Complex, kHarmonics>, 2> output{};
        bool cancelling = false;
    };

    // The power of harmonic h's sums over the newest `blocks` at offset d,
    // Hann-weighted.
    using Window = std::array<double, kHistoryBlocks>;
    double harmonicPower(int nominal, int harmonic, double offsetHz, const Window& window,
                         int blocks, bool output) const noexcept;
    double harmonicSum(int nominal, double offsetHz, const Window& window,
                       int blocks) const noexcept;
    const BlockSums& fromNewest(int age) const noexcept;

    std::array<std::array<Complex, kHarmonics>, 2> oscillators_{};
    std::array<std::array<Complex, kHarmonics>, 2> steps_{};
    std::array<BlockSums, kHistoryBlocks> history_{};
    int newest_ = -1;
    int blocks_ = 0;
};

}  // namespace brimvale
