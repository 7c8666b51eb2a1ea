#pragma once
// Reading a recording of a fed signal that should come back bit for bit:
// where it starts, and every place where the sound server inserted sound
// (silence, usually) or lost some, with how much.

#include <cstddef>
#include <vector>

#include "dsp/block.h"

namespace brimvale::test {

struct GapReport {
    bool found = false;        // the start of the fed signal is in the recording
    std::size_t offset = 0;    // where it starts
    std::size_t compared = 0;  // fed samples accounted for
    std::size_t gaps = 0;      // places where sound was inserted or lost
    std::size_t insertedSamples = 0;
    std::size_t droppedSamples = 0;
    std::size_t differing = 0;  // samples that differ where the two are aligned
    struct Gap {
        std::size_t at;     // in the fed signal
        long long samples;  // inserted (positive) or lost (negative)
    };
    std::vector<Gap> firstGaps;  // the first few, for the report
};

GapReport compareWithGaps(const std::vector<Sample>& fed, const std::vector<Sample>& recording);

}  // namespace brimvale::test
