#pragma once
// The second buzz removed, measured at its harmonics on the input and the
// output. Each harmonic of the fundamental up to kTopHz (at most kHarmonics)
// is mixed down to 0 Hz and summed over each second of blocks the second
// series ran on, for the input and the output: a band of about 1 Hz around
// the harmonic, so the programme beside it barely counts. Harmonics that lie
// where the mains harmonics may drift are left out: they are the mains
// canceller's. The buzz removed is the input's over the output's power in
// those bands over the last kSeconds, the Volume gain taken out.

#include <array>
#include <complex>
#include <optional>

#include "dsp/block.h"

namespace brimvale {

class OtherBuzzMeter {
public:
    static constexpr int kHarmonics = 40;
    static constexpr double kTopHz = 4000.0;
    static constexpr int kSeconds = 3;

    // One block: the fundamental the second series removed from it (0 when
    // none ran), the mains frequency whose harmonics are left out (0: none
    // known), and the gain the output was scaled by.
    void addBlock(const Sample* input, const Sample* output, float outputGain, double fundamental,
                  double mainsHz) noexcept;

    // The buzz removed in dB over the last kSeconds, or nothing before the
    // second series has run that long on one fundamental.
    std::optional<double> removedDb() const noexcept;

private:
    using Complex = std::complex<double>;
    void restart(double fundamental, double mainsHz) noexcept;

    double fundamental_ = 0.0;
    double mainsHz_ = 0.0;
    int harmonics_ = 0;
    std::array<bool, kHarmonics> counted_{};
    std::array<Complex, kHarmonics> oscillators_{};
    std::array<Complex, kHarmonics> steps_{};
    std::array<Complex, kHarmonics> inputSums_{};  // this second's
    std::array<Complex, kHarmonics> outputSums_{};
    int blocksThisSecond_ = 0;
    std::array<double, kSeconds> inputPower_{};  // per whole second, newest last
    std::array<double, kSeconds> outputPower_{};
    int seconds_ = 0;  // whole seconds measured, up to kSeconds
};

}  // namespace brimvale
