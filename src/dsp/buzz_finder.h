#pragma once
// Finds a buzz that is not the mains in a stretch of recording: the
// fundamental, from TrackingCanceller::kMinBuzzFrequency to kMaxBuzzFrequency,
// whose harmonics stand out of the averaged spectrum most clearly (a monitor
// at 70 Hz, a recorder's display at 75 Hz, a switch-mode supply). The mains
// harmonics, as far as they may drift, are left out of the search, so the
// mains buzz is never taken for it; nor are its multiples and sub-multiples.
//
// It allocates and takes a few tens of milliseconds for ten seconds of input:
// for a file processor before it starts, never for the audio thread. The
// spectrum comes from our own transform, so every build finds the same
// fundamental.

#include <cstddef>

#include "block.h"

namespace brimvale {

struct FoundBuzz {
    double fundamental = 0.0;  // Hz, to a thousandth; 0 when no series stands out
    int harmonics = 0;         // harmonics standing out of the spectrum
};

FoundBuzz findOtherBuzz(const Sample* samples, std::size_t count, double sampleRate,
                        double mainsFrequency);

}  // namespace brimvale
