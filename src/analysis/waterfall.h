#pragma once
// The waterfall's history for one channel: a ring of spectrum columns, one per
// block, up to a minute of them, and their rendering into an image of any
// size with the newest column at the right and 0 Hz at the bottom. The
// colour scale is the same for every view.

#include <array>
#include <cstdint>
#include <vector>

#include "spectrum_column.h"

namespace brimvale {

inline constexpr int kMinWaterfallSeconds = 10;
inline constexpr int kMaxWaterfallSeconds = 60;
inline constexpr float kScaleBottomDb = -120.0f;  // the colour scale's ends
inline constexpr float kScaleTopDb = -10.0f;

// The colour of a level on the scale, as 0xAARRGGBB (opaque).
std::uint32_t waterfallColour(float decibels) noexcept;

class Waterfall {
public:
    Waterfall();

    void addColumn(const std::array<float, kSpectrumBins>& levels);
    int columns() const noexcept { return columns_; }

    // Draws the newest `seconds` into width x height pixels (0xAARRGGBB, rows
    // `stride` pixels apart, top row first); time before the first column is
    // black. Each pixel row shows the loudest bin it covers.
    void render(int seconds, int width, int height, std::uint32_t* pixels, int stride);

private:
    static constexpr int kCapacity = kMaxWaterfallSeconds * kBlocksPerSecond;
    // The columns reduced to `height` rows, each done once: a window redraws
    // at the same height ten times a second.
    void reduceColumns(int height);

    std::vector<std::uint8_t> cells_;  // kCapacity columns of kSpectrumBins scale steps
    int newest_ = -1;
    int columns_ = 0;
    std::array<std::uint32_t, 256> palette_{};

    std::vector<std::uint8_t> reduced_;  // kCapacity columns of reducedHeight_ rows, top first
    std::vector<bool> columnReduced_ = std::vector<bool>(kCapacity, false);
    int reducedHeight_ = 0;
    std::vector<int> columnOf_;  // the reduced column each pixel column shows, -1 for none
};

}  // namespace brimvale
