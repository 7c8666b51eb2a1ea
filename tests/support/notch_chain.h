#pragma once
// The yardstick: a cascade of fixed biquad notches at the nominal mains
// harmonics, the chain sound editors build for hum (the audio cookbook's
// notch, in double precision, rounded to 16 bits at the end).

#include <vector>

#include "dsp/block.h"

namespace brimvale::comparison {

struct NotchChainShape {
    int harmonics = 20;  // notches at 1..harmonics times the mains frequency
    double q = 30.0;     // each notch's centre over its bandwidth
};

class NotchChain {
public:
    NotchChain(double sampleRate, double humFrequency, NotchChainShape shape);

    void process(const Sample* input, Sample* output, int count) noexcept;

private:
    struct Section {
        double b0, b1, b2, a1, a2;  // normalised so that a0 = 1
        double z1 = 0.0, z2 = 0.0;  // transposed direct form II
    };
    std::vector<Section> sections_;
};

}  // namespace brimvale::comparison
