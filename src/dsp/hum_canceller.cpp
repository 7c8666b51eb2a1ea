#include "hum_canceller.h"

#include <algorithm>

namespace brimvale {

int HumCanceller::configure(double sampleRate, double humFrequency) noexcept {
    // Written as positive tests so that NaN fails them.
    if (!(sampleRate >= kMinSampleRate) || !(sampleRate <= kMaxSampleRate) ||
        !(humFrequency >= kMinHumFrequency) || !(humFrequency <= kMaxHumFrequency)) {
        return 1;
    }
    const auto period = static_cast<std::int32_t>(sampleRate / humFrequency + 0.5);
    const auto halfWidth = static_cast<std::int32_t>((0.05 * sampleRate) / humFrequency + 1.0);
    lineLength_ = period + halfWidth + 1;
    tapCount_ = 2 * halfWidth + 1;
    for (int k = 0; k < tapCount_; ++k) coefficients_[k] = 0.0f;
    coefficients_[halfWidth] = 1.0f;  // start as a pure delay of one period
    prefillRemaining_ = lineLength_ - 1;
    // The lines are not cleared: the prefill overwrites every cell read later.
    rawWritePos_ = 0;
    averagedWritePos_ = 0;
    guard_.restart(guardWanted_, period);
    return 0;
}

void HumCanceller::process(const Sample* input, Sample* output, int sampleCount, float feedback,
                           float gain) noexcept {
    if (lineLength_ == 0) {  // never configured: nothing to cancel with
        for (int i = 0; i < sampleCount; ++i) output[i] = 0;
        return;
    }
    int i = 0;
    // Prefill: store the raw sample in both lines, output silence. The lines
    // start at cell 0, so no wrap is possible here.
    for (; i < sampleCount && prefillRemaining_ != 0; ++i) {
        const auto x = static_cast<float>(input[i]);
        rawLine_[rawWritePos_++] = x;
        averagedLine_[averagedWritePos_++] = x;
        output[i] = 0;
        --prefillRemaining_;
    }
    // The prefill is longer than a window: it may end one.
    for (int done = 0; done < i;) {
        const int n = std::min(i - done, guard_.samplesLeftInWindow());
        guard_.skip(input + done, n);
        done += n;
    }
    if (i < sampleCount) cancel(input, output, i, sampleCount, feedback, gain);
}

}  // namespace brimvale
