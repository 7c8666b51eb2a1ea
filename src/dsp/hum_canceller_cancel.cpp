// The canceller's cancelling path: hands the lines to the kernel chosen for
// this processor in the layout the kernels need, and takes them back.

#include <algorithm>

#include "hum_canceller.h"

namespace brimvale {

bool HumCanceller::kernelSupported(CancelKernel kernel) noexcept {
    return kernel == CancelKernel::Portable || cancel_kernel::fusedSupported();
}

CancelKernel HumCanceller::fastestKernel() noexcept {
    return kernelSupported(CancelKernel::Fused) ? CancelKernel::Fused : CancelKernel::Portable;
}

bool HumCanceller::useKernel(CancelKernel kernel) noexcept {
    if (!kernelSupported(kernel)) return false;
    kernel_ = kernel;
    return true;
}

void HumCanceller::cancel(const Sample* input, Sample* output, int begin, int end, float feedback,
                          float gain) noexcept {
    const int length = lineLength_;
    float* const raw = workspace_.raw;
    float* const averaged = workspace_.averaged;
    std::copy_n(rawLine_, length, raw);
    std::copy_n(rawLine_, length, raw + length);
    std::copy_n(averagedLine_, length, averaged);
    std::copy_n(averagedLine_, length, averaged + length);
    // Both write positions are always equal; the kernels keep one for both.
    cancel_kernel::Lines lines{raw,
                               averaged,
                               coefficients_,
                               length,
                               tapCount_,
                               rawWritePos_,
                               workspace_.rawWide,
                               workspace_.averagedWide,
                               workspace_.coefficientsWide,
                               estimates_};

    const auto run =
        kernel_ == CancelKernel::Fused ? cancel_kernel::cancelFused : cancel_kernel::cancelPortable;
    // The kernels run up to each of the guard's test points, where it takes
    // its measure and may mend the averaged line before the next sample.
    for (int pos = begin; pos < end;) {
        const float feedbackInUse = guard_.feedbackInUse(feedback);
        const int n = std::min(end - pos, guard_.samplesToNextTest());
        redoneSums_ += run(lines, input + pos, output + pos, n, feedbackInUse, gain);
        if (guard_.measure(input + pos, estimates_, n, feedbackInUse)) {
            std::copy_n(raw, 2 * length, averaged);  // both twins of every cell
            lines.wideCurrent = false;
        }
        pos += n;
    }

    std::copy_n(raw, length, rawLine_);
    std::copy_n(averaged, length, averagedLine_);
    rawWritePos_ = lines.writePos;
    averagedWritePos_ = lines.writePos;
}

}  // namespace brimvale
