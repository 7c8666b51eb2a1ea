#pragma once
// The spectrum of the newest samples of one channel, one column of the
// waterfall per block: a Hann-windowed real transform of the last kFftSize
// samples, as levels in dBFS (a full-scale sine reads 0 dB in its bin).

#include <array>
#include <memory>

#include "dsp/block.h"

namespace brimvale {

inline constexpr int kFftSize = 2048;
inline constexpr int kSpectrumBins = kFftSize / 2 + 1;  // 0 .. kSampleRate / 2
inline constexpr double kBinHz = double(kSampleRate) / kFftSize;

class SpectrumColumn {
public:
    SpectrumColumn();
    ~SpectrumColumn();
    SpectrumColumn(const SpectrumColumn&) = delete;
    SpectrumColumn& operator=(const SpectrumColumn&) = delete;

    // Adds one block and transforms the newest kFftSize samples into levels().
    void addBlock(const Sample* block);
    const std::array<float, kSpectrumBins>& levels() const { return levels_; }

private:
    struct Transform;
    std::unique_ptr<Transform> transform_;
    std::array<float, kFftSize> samples_{};  // oldest first
    std::array<float, kFftSize> window_{};
    std::array<float, kSpectrumBins> levels_{};
};

}  // namespace brimvale
