#pragma once
// The spectrogram of a recorded file (or an event clip), written as a PNG
// beside it: time along, 0 to 11025 Hz up, in the spectrum window's colour
// scale (with its legend), from the spectrum window's own transform, the
// mains harmonics marked, a UTC time axis, and the blocks not captured drawn
// as gaps. Columns of blocks are combined into one pixel column (their mean
// power), so the picture's width stays bounded whatever the file's length:
// storage is fixed at construction and reused for every file.
// Runs on the recorder's writer thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/spectrum_column.h"
#include "dsp/block.h"

namespace brimvale {

// Where things are in the picture, in pixels from its top left corner.
struct SpectrogramGeometry {
    int width = 0;
    int height = 0;
    int plotLeft = 0;  // the spectrogram itself
    int plotTop = 0;
    int plotWidth = 0;    // one pixel column per blocksPerColumn blocks
    int plotHeight = 0;   // 0 Hz on its bottom row, 11025 Hz on its top row
    int gapStripTop = 0;  // the strip under the plot marking columns with blocks missing
    int timeAxisTop = 0;  // its ticks, on whole multiples of a UTC step
    int blocksPerColumn = 1;
};

class SpectrogramBuilder {
public:
    static constexpr int kMaxColumns = 1800;  // the widest plot
    static constexpr int kRows = 512;         // two transform bins to a row

    // Fixed storage for files of up to maxBlocks blocks.
    explicit SpectrogramBuilder(int maxBlocks);

    // Starts a new picture; mainsHz (50, 60, or 0 for none) marks the harmonics.
    void begin(std::int64_t firstSampleUtcMicros, int mainsHz) noexcept;
    void addBlock(const Sample* block) noexcept;
    // Blocks that were not captured, drawn as a gap.
    void addGap(std::int64_t blocks) noexcept;

    // The picture of the blocks so far. Empty on success, else what went wrong.
    // The file appears whole or not at all.
    std::string writePng(const std::filesystem::path& png) const;

    SpectrogramGeometry geometry() const noexcept;
    // The row of the plot, from its top, where a frequency falls.
    static int rowOfHz(double hz) noexcept;

private:
    void closeColumn() noexcept;

    int blocksPerColumn_;
    int maxColumns_;
    SpectrumColumn column_;
    std::vector<float>
        cells_;  // maxColumns_ x kRows levels in dBFS, column by column, top row first
    std::vector<std::uint8_t> gaps_;  // per column: 0 whole, 1 blocks missing, 2 nothing captured
    std::vector<double> powers_;      // the column under way, power per row
    std::int64_t firstUtcMicros_ = 0;
    int mainsHz_ = 0;
    int columns_ = 0;         // columns closed
    int blocksInColumn_ = 0;  // blocks of the column under way, captured or not
    int capturedInColumn_ = 0;
    bool clearHistory_ = false;  // the transform still holds samples from before a gap
};

}  // namespace brimvale
