/*
 * Keeps levels as one-byte steps of the colour scale rather than as decibels, so that drawing a
 * pixel is only a table lookup. addColumn writes into the ring and marks the slot as not yet
 * reduced; render has reduceColumns bring the held columns to the image's height, then maps each
 * pixel column to a ring slot and each step through palette_. Rendering again at the same height
 * therefore reduces only the columns added since.
 */
#include "waterfall.h"

#include <algorithm>
#include <cmath>

namespace brimvale {
namespace {

// Dark to bright through blue, purple, red and yellow: faint sounds stay
// visible against the floor and the loudest stand out.
struct Stop {
    float at;
    float r, g, b;
};
constexpr std::array<Stop, 6> kStops{{{0.00f, 0, 0, 0},
                                      {0.25f, 20, 20, 140},
                                      {0.45f, 130, 30, 160},
                                      {0.65f, 220, 50, 40},
                                      {0.85f, 255, 200, 0},
                                      {1.00f, 255, 255, 255}}};

// Levels outside the scale clamp to its ends, and adding 0.5 rounds: -65 dB lies halfway, at
// 127.5, and becomes step 128.
std::uint8_t scaleStep(float decibels) noexcept {
    const float t = (decibels - kScaleBottomDb) / (kScaleTopDb - kScaleBottomDb);
    return std::uint8_t(std::clamp(t, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

std::uint32_t waterfallColour(float decibels) noexcept {
    const float t = float(scaleStep(decibels)) / 255.0f;
    // i stays between 1 and the last stop, so both neighbours exist. Step 128 gives t near 0.502,
    // between the stops at 0.45 and 0.65.
    std::size_t i = 1;
    while (i + 1 < kStops.size() && kStops[i].at < t) ++i;
    const Stop& a = kStops[i - 1];
    const Stop& b = kStops[i];
    const float u = std::clamp((t - a.at) / (b.at - a.at), 0.0f, 1.0f);
    const auto mix = [u](float x, float y) { return std::uint32_t(x + (y - x) * u + 0.5f); };
    return 0xFF000000U | mix(a.r, b.r) << 16 | mix(a.g, b.g) << 8 | mix(a.b, b.b);
}

Waterfall::Waterfall() : cells_(std::size_t(kCapacity) * kSpectrumBins, 0) {
    for (int step = 0; step < 256; ++step) {
        palette_[std::size_t(step)] =
            waterfallColour(kScaleBottomDb + float(step) / 255.0f * (kScaleTopDb - kScaleBottomDb));
    }
}

void Waterfall::addColumn(const std::array<float, kSpectrumBins>& levels) {
    newest_ = (newest_ + 1) % kCapacity;
    columns_ = std::min(columns_ + 1, kCapacity);
    std::uint8_t* column = &cells_[std::size_t(newest_) * kSpectrumBins];
    for (std::size_t k = 0; k < levels.size(); ++k) column[k] = scaleStep(levels[k]);
    // The slot may still hold the rows of the column it replaced a full ring ago.
    columnReduced_[std::size_t(newest_)] = false;
}

void Waterfall::reduceColumns(int height) {
    // Rows are laid out by height, so a new height voids every reduced column. height must be
    // above 0, which render ensures.
    if (height != reducedHeight_) {
        reducedHeight_ = height;
        reduced_.assign(std::size_t(kCapacity) * std::size_t(height), 0);
        columnReduced_.assign(kCapacity, false);
    }
    // Each row's bins, top row (highest frequency) first.
    std::vector<int> firstBin(std::size_t(height) + 1);
    for (int y = 0; y <= height; ++y) {
        firstBin[std::size_t(y)] = kSpectrumBins - (y * kSpectrumBins) / height;
    }
    for (int age = 0; age < columns_; ++age) {
        const int index = (newest_ - age + kCapacity) % kCapacity;
        if (columnReduced_[std::size_t(index)]) continue;
        const std::uint8_t* column = &cells_[std::size_t(index) * kSpectrumBins];
        std::uint8_t* rows = &reduced_[std::size_t(index) * std::size_t(height)];
        for (int y = 0; y < height; ++y) {
            const int top = firstBin[std::size_t(y)];
            // With more rows than bins two edges can coincide; top - 1 keeps one bin in the range.
            // At height 2050, row 0 has both edges at 1025 and shows bin 1024.
            const int bottom = std::max(std::min(firstBin[std::size_t(y) + 1], top - 1), 0);
            rows[y] = *std::max_element(column + bottom, column + top);
        }
        columnReduced_[std::size_t(index)] = true;
    }
}

void Waterfall::render(int seconds, int width, int height, std::uint32_t* pixels, int stride) {
    if (width <= 0 || height <= 0) return;
    reduceColumns(height);
    const int shown =
        std::clamp(seconds, kMinWaterfallSeconds, kMaxWaterfallSeconds) * kBlocksPerSecond;
    columnOf_.resize(std::size_t(width));
    for (int x = 0; x < width; ++x) {
        // Columns back from the newest, at the right edge.
        const int age = int((std::int64_t(width - 1 - x) * shown) / width);
        columnOf_[std::size_t(x)] = age < columns_ ? (newest_ - age + kCapacity) % kCapacity : -1;
    }
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = pixels + std::ptrdiff_t(y) * stride;
        // Stepping by height from here reaches the same row in the next ring slot.
        const std::uint8_t* steps = reduced_.data() + y;
        for (int x = 0; x < width; ++x) {
            const int index = columnOf_[std::size_t(x)];
            row[x] =
                index < 0 ? 0xFF000000U : palette_[steps[std::size_t(index) * std::size_t(height)]];
        }
    }
}

}  // namespace brimvale
