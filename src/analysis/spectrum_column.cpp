#include "spectrum_column.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace brimvale {

// The library's plan and its buffers, made once.
struct SpectrumColumn::Transform {
    kiss_fftr_cfg plan = kiss_fftr_alloc(kFftSize, 0, nullptr, nullptr);
    std::array<kiss_fft_scalar, kFftSize> in{};
    std::array<kiss_fft_cpx, kSpectrumBins> out{};
    ~Transform() { kiss_fftr_free(plan); }
};

namespace {
// Hann's coherent gain is 1/2 and one side of the spectrum holds half a
// sine's amplitude: a sine of amplitude A reads A * N / 4 in its bin.
constexpr double kFullScaleBin = 32768.0 * kFftSize / 4.0;
constexpr float kFloorDb = -200.0f;
}  // namespace

SpectrumColumn::SpectrumColumn() : transform_(std::make_unique<Transform>()) {
    if (transform_->plan == nullptr) throw std::runtime_error("no memory for the spectrum");
    for (int n = 0; n < kFftSize; ++n) {
        window_[std::size_t(n)] =
            float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / double(kFftSize)));
    }
    levels_.fill(kFloorDb);
}

SpectrumColumn::~SpectrumColumn() = default;

void SpectrumColumn::addBlock(const Sample* block) {
    std::copy(samples_.begin() + kBlockSamples, samples_.end(), samples_.begin());
    std::transform(block, block + kBlockSamples, samples_.end() - kBlockSamples,
                   [](Sample s) { return float(s); });
    for (std::size_t n = 0; n < samples_.size(); ++n) {
        transform_->in[n] = samples_[n] * window_[n];
    }
    kiss_fftr(transform_->plan, transform_->in.data(), transform_->out.data());
    for (std::size_t k = 0; k < levels_.size(); ++k) {
        const double re = transform_->out[k].r;
        const double im = transform_->out[k].i;
        const double power = (re * re + im * im) / (kFullScaleBin * kFullScaleBin);
        levels_[k] = power > 0.0 ? float(10.0 * std::log10(power)) : kFloorDb;
    }
}

}  // namespace brimvale
