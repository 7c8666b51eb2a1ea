/*
 * Builds a picture of a recording's sound over time as blocks arrive, and writes it as a PNG on
 * request. After begin(), addBlock() and addGap() advance one shared column; when it holds
 * blocksPerColumn_ blocks, closeColumn() averages it into cells_, notes in gaps_ how much was
 * captured, and starts the next. writePng() lays the picture out with geometry(), paints closed
 * columns and the one under way on a Canvas, and adds axes, title and legend. It changes none of
 * the builder's state, so more blocks may follow it.
 */
#include "spectrogram_png.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

#include "analysis/waterfall.h"
#include "export/replacing_file.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_easy_font.h>
#include <stb_image_write.h>

namespace brimvale {
namespace {

constexpr std::int64_t kBlockMicros = std::int64_t(kBlockSamples) * 1'000'000 / kSampleRate;
constexpr double kTopHz = kSampleRate / 2.0;
constexpr int kMarkedHarmonics = 40;  // as many as the spectrum window marks

// The picture's margins around the plot.
constexpr int kAxisWidth = 44;  // frequency labels
constexpr int kTitleHeight = 18;
constexpr int kGapStripHeight = 4;
constexpr int kTimeAxisHeight = 20;
constexpr int kMarksWidth = 8;  // the mains harmonics, right of the plot
constexpr int kLegendWidth = 56;
constexpr int kLegendBarWidth = 14;
constexpr int kLeastWidth = 420;  // room for the title under a short clip's plot
constexpr int kTextHeight = 7;    // of the font's digits and capitals

// Fills the cells of a column in which nothing was captured. NaN is unequal even to itself, so
// drawing goes by gaps_ and not by comparing cells.
constexpr float kNoColumn = std::numeric_limits<float>::quiet_NaN();

using Rgb = std::array<std::uint8_t, 3>;
constexpr Rgb kBackground{255, 255, 255};
constexpr Rgb kInk{0, 0, 0};
constexpr Rgb kGapColour{128, 128, 128};
constexpr Rgb kMissingMark{200, 30, 30};
constexpr Rgb kMainsMark{0, 140, 200};

// The alpha byte is dropped: 0xFF102030 becomes 16, 32, 48.
Rgb rgbOf(std::uint32_t argb) noexcept {
    return {std::uint8_t(argb >> 16), std::uint8_t(argb >> 8), std::uint8_t(argb)};
}

// The first transform bin of each plot row, from the top: row y shows bins
// [rowBin(y + 1), rowBin(y)), the loudest of them, as the waterfall does.
int rowBin(int y) noexcept {
    return kSpectrumBins - (y * kSpectrumBins) / SpectrogramBuilder::kRows;
}
// Keeps a row from being empty where rows outnumber bins. With 100 bins on 200 rows, rowBin(0) and
// rowBin(1) are both 100, so row 0 takes bin 99 alone.
int rowBottomBin(int y) noexcept { return std::max(std::min(rowBin(y + 1), rowBin(y) - 1), 0); }

// Rounds towards minus infinity for a positive b, where plain division rounds towards zero: -1
// over 10 gives -1, -10 gives -1 and -11 gives -2. Times before 1970 thus fall in the right second
// and day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) noexcept {
    return a >= 0 ? a / b : -((-a - 1) / b) - 1;
}

struct Clock {
    int hours, minutes, seconds;
};
// One microsecond before 1970 is second -1 of day -1, so ofDay is 86,399 and the clock reads
// 23:59:59.
Clock clockOf(std::int64_t utcMicros) noexcept {
    const std::int64_t second = floorDiv(utcMicros, 1'000'000);
    const std::int64_t ofDay = second - floorDiv(second, 86'400) * 86'400;
    return {int(ofDay / 3600), int(ofDay / 60 % 60), int(ofDay % 60)};
}

// An RGB picture and what is drawn on it.
class Canvas {
public:
    Canvas(int width, int height)
        : width_(width), height_(height), pixels_(std::size_t(width) * std::size_t(height) * 3) {
        fill(0, 0, width, height, kBackground);
    }
    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    const std::uint8_t* data() const noexcept { return pixels_.data(); }

    // Points outside the picture are dropped here, so fill() and text() may run over the edges
    // without checks of their own.
    void set(int x, int y, Rgb colour) noexcept {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        std::memcpy(&pixels_[(std::size_t(y) * std::size_t(width_) + std::size_t(x)) * 3],
                    colour.data(), 3);
    }
    void fill(int x, int y, int w, int h, Rgb colour) noexcept {
        for (int row = y; row < y + h; ++row) {
            for (int column = x; column < x + w; ++column) set(column, row, colour);
        }
    }
    // Text with its top left corner at (x, y), in the font's own pixels.
    void text(int x, int y, std::string_view text, Rgb colour) noexcept {
        // The font needs a terminated string, which a string_view doesn't promise. The cut at 63
        // characters also bounds the quads: at about 270 bytes each they take some 17,000 of the
        // 19,200 bytes in vertices_.
        char buffer[64];
        const std::size_t length = std::min(text.size(), sizeof buffer - 1);
        std::memcpy(buffer, text.data(), length);
        buffer[length] = '\0';
        const int quads = stb_easy_font_print(float(x), float(y), buffer, nullptr, vertices_.data(),
                                              int(vertices_.size()));
        for (int q = 0; q < quads; ++q) {
            float corner[4][2];
            for (int v = 0; v < 4; ++v) {
                // Each vertex begins with x and y as floats. They are copied out because a char
                // buffer may not be read as floats directly.
                std::memcpy(corner[v], &vertices_[std::size_t(q * 4 + v) * 16], sizeof corner[v]);
            }
            // The smallest and largest corners give the rectangle whatever order the font lists
            // them in.
            const int left = int(
                std::lround(std::min({corner[0][0], corner[1][0], corner[2][0], corner[3][0]})));
            const int right = int(
                std::lround(std::max({corner[0][0], corner[1][0], corner[2][0], corner[3][0]})));
            const int top = int(
                std::lround(std::min({corner[0][1], corner[1][1], corner[2][1], corner[3][1]})));
            const int bottom = int(
                std::lround(std::max({corner[0][1], corner[1][1], corner[2][1], corner[3][1]})));
            fill(left, top, right - left, bottom - top, colour);
        }
    }
    static int textWidth(std::string_view text) noexcept {
        // Cut just as in text(), so the width measured is that of what gets drawn.
        char buffer[64];
        const std::size_t length = std::min(text.size(), sizeof buffer - 1);
        std::memcpy(buffer, text.data(), length);
        buffer[length] = '\0';
        return stb_easy_font_width(buffer);
    }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
    // The font's quads for one label: four vertices of 16 bytes a quad, about
    // 270 bytes a character.
    std::vector<char> vertices_ = std::vector<char>(64 * 300);
};

// The spacing of the time axis's ticks: the shortest of these that leaves
// room for a label between ticks.
constexpr std::array<int, 17> kTickSeconds{1,   2,   5,    10,   15,   30,    60,    120,  300,
                                           600, 900, 1800, 3600, 7200, 10800, 21600, 43200};
// In pixels, which are also columns, as each column is one pixel wide.
constexpr int kLeastTickSpacing = 64;

// State handed through the encoder's untyped context pointer. Once ok is false it stays false.
struct PngSink {
    ReplacingFile* file;
    bool ok;
};
// The encoder's callback can't report a failure, so it is kept in the sink for writePng() to
// check, and anything after a failed write is skipped.
void writeToFile(void* context, void* data, int size) {
    auto* sink = static_cast<PngSink*>(context);
    if (sink->ok) sink->ok = sink->file->write(data, std::size_t(size));
}

std::string utf8Name(const std::filesystem::path& path) {
    // u8string() gives char8_t in C++20; the bytes are copied unchanged into a plain string.
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace

// Rows run from high bins to low, so the first row whose lowest bin isn't above the wanted one
// contains it. The clamp keeps frequencies past either end on the top or bottom row.
int SpectrogramBuilder::rowOfHz(double hz) noexcept {
    const int bin = std::clamp(int(std::lround(hz / kBinHz)), 0, kSpectrumBins - 1);
    for (int y = 0; y < kRows; ++y) {
        if (bin >= rowBottomBin(y)) return y;
    }
    return kRows - 1;
}

// Both divisions round up. Were kMaxColumns 1000, 2500 blocks would go 3 to a column and need 834
// columns, with one more to spare. Members are initialised in the order the class declares them,
// so blocksPerColumn_ must stand before maxColumns_, and both before the buffers sized from them.
SpectrogramBuilder::SpectrogramBuilder(int maxBlocks)
    : blocksPerColumn_(std::max(1, (std::max(maxBlocks, 1) + kMaxColumns - 1) / kMaxColumns)),
      // One column more, for the block or two a re-anchored clock may add.
      maxColumns_((std::max(maxBlocks, 1) + blocksPerColumn_ - 1) / blocksPerColumn_ + 1),
      cells_(std::size_t(maxColumns_) * kRows, kNoColumn),
      gaps_(std::size_t(maxColumns_), 0),
      powers_(kRows, 0.0) {}

// cells_ and gaps_ keep their old contents: only entries below columns_ are read, and
// closeColumn() writes each of those first.
void SpectrogramBuilder::begin(std::int64_t firstSampleUtcMicros, int mainsHz) noexcept {
    firstUtcMicros_ = firstSampleUtcMicros;
    mainsHz_ = mainsHz;
    columns_ = 0;
    blocksInColumn_ = 0;
    capturedInColumn_ = 0;
    std::fill(powers_.begin(), powers_.end(), 0.0);
}

void SpectrogramBuilder::addBlock(const Sample* block) noexcept {
    // Once every column is used, further sound is ignored; the picture simply ends there.
    if (columns_ >= maxColumns_) return;
    if (clearHistory_) {
        // The transform's window must not join the sound before a gap to the
        // sound after it: what was not captured is silence.
        static constexpr std::array<Sample, kBlockSamples> kSilence{};
        // Feeds enough whole blocks of silence to cover the transform's length, rounded up: a
        // length of 2048 with blocks of 480 would take five.
        for (int i = 0; i * kBlockSamples < kFftSize; ++i) column_.addBlock(kSilence.data());
        clearHistory_ = false;
    }
    column_.addBlock(block);
    const auto& levels = column_.levels();
    for (int y = 0; y < kRows; ++y) {
        const float loudest =
            *std::max_element(levels.begin() + rowBottomBin(y), levels.begin() + rowBin(y));
        // Levels are summed as powers, not decibels, so that a short loud sound stays visible in a
        // wide column: 0 dB and -20 dB average to about -3 dB, where the mean of the decibels
        // would be -10.
        powers_[std::size_t(y)] += std::pow(10.0, double(loudest) / 10.0);
    }
    ++capturedInColumn_;
    if (++blocksInColumn_ == blocksPerColumn_) closeColumn();
}

// Spreads the gap over as many columns as it covers. With 4 blocks to a column and 1 already in, a
// gap of 9 is taken as 3, 4 and 2: the first column is partly captured, the second wholly missing,
// and the third stays under way.
void SpectrogramBuilder::addGap(std::int64_t blocks) noexcept {
    if (blocks <= 0) return;
    clearHistory_ = true;
    while (blocks > 0 && columns_ < maxColumns_) {
        // An open column is never full, since a full one is closed at once, so at least one block
        // is taken each turn and the loop ends.
        const std::int64_t taken =
            std::min<std::int64_t>(blocks, blocksPerColumn_ - blocksInColumn_);
        blocksInColumn_ += int(taken);
        blocks -= taken;
        if (blocksInColumn_ == blocksPerColumn_) closeColumn();
    }
}

// Callers check that columns_ is below maxColumns_ before they add to a column, so there is room
// for this one.
void SpectrogramBuilder::closeColumn() noexcept {
    float* cells = &cells_[std::size_t(columns_) * kRows];
    for (int y = 0; y < kRows; ++y) {
        // The mean is over the captured blocks only, so missing ones don't darken the column. The
        // floor of 1e-30 turns a power of zero into -300 dB instead of minus infinity.
        cells[y] = capturedInColumn_ > 0
                       ? float(10.0 * std::log10(std::max(
                                          powers_[std::size_t(y)] / capturedInColumn_, 1e-30)))
                       : kNoColumn;
    }
    // 2 means nothing was captured, 1 that some blocks are missing, and 0 that the column is
    // whole.
    gaps_[std::size_t(columns_)] = capturedInColumn_ == 0                ? 2
                                   : capturedInColumn_ < blocksInColumn_ ? 1
                                                                         : 0;
    ++columns_;
    blocksInColumn_ = 0;
    capturedInColumn_ = 0;
    std::fill(powers_.begin(), powers_.end(), 0.0);
}

// Counts the column under way, and leaves the plot one pixel wide when there is none at all. The
// margins add 108 pixels to the plot, so kLeastWidth decides for plots narrower than 312 columns.
SpectrogramGeometry SpectrogramBuilder::geometry() const noexcept {
    SpectrogramGeometry g;
    g.blocksPerColumn = blocksPerColumn_;
    g.plotLeft = kAxisWidth;
    g.plotTop = kTitleHeight;
    g.plotWidth = std::max(1, columns_ + (blocksInColumn_ > 0 ? 1 : 0));
    g.plotHeight = kRows;
    g.gapStripTop = g.plotTop + g.plotHeight + 1;
    g.width = std::max(g.plotLeft + g.plotWidth + kMarksWidth + kLegendWidth, kLeastWidth);
    g.timeAxisTop = g.gapStripTop + kGapStripHeight;
    g.height = g.timeAxisTop + kTimeAxisHeight;
    return g;
}

// Returns an empty string on success and a message otherwise. Standard exceptions, such as a
// failed allocation for the canvas, also end as a message, so a picture that can't be drawn
// doesn't throw into the caller.
std::string SpectrogramBuilder::writePng(const std::filesystem::path& png) const {
    try {
        const SpectrogramGeometry g = geometry();
        Canvas canvas(g.width, g.height);
        const int plotRight = g.plotLeft + g.plotWidth;  // one past the plot

        // The plot: closed columns, then the one under way.
        const int drawn = columns_ + (blocksInColumn_ > 0 ? 1 : 0);
        for (int c = 0; c < drawn; ++c) {
            // The column under way isn't in cells_ or gaps_ yet, so its state and levels are
            // worked out from the running counts and powers_, by the same rules as in
            // closeColumn().
            const bool underWay = c == columns_;
            const bool nothing = underWay ? capturedInColumn_ == 0 : gaps_[std::size_t(c)] == 2;
            const bool missing =
                underWay ? capturedInColumn_ < blocksInColumn_ : gaps_[std::size_t(c)] != 0;
            for (int y = 0; y < kRows; ++y) {
                Rgb colour = kGapColour;
                // This test also keeps the division below from running with capturedInColumn_ at
                // zero.
                if (!nothing) {
                    const double decibels =
                        underWay ? 10.0 * std::log10(std::max(
                                              powers_[std::size_t(y)] / capturedInColumn_, 1e-30))
                                 : double(cells_[std::size_t(c) * kRows + std::size_t(y)]);
                    colour = rgbOf(waterfallColour(float(decibels)));
                }
                canvas.set(g.plotLeft + c, g.plotTop + y, colour);
            }
            // Partly captured columns keep their colours, so the strip below the plot is the only
            // sign of their missing blocks.
            if (missing)
                canvas.fill(g.plotLeft + c, g.gapStripTop, 1, kGapStripHeight, kMissingMark);
        }
        if (drawn == 0) canvas.fill(g.plotLeft, g.plotTop, g.plotWidth, g.plotHeight, kGapColour);

        // Frequency axis: ticks every kilohertz, labelled every two.
        for (int hz = 0; hz <= int(kTopHz); hz += 1000) {
            const int y = g.plotTop + rowOfHz(hz);
            canvas.fill(g.plotLeft - 5, y, 5, 1, kInk);
            if (hz % 2000 == 0) {
                char label[16];
                std::snprintf(label, sizeof label, hz == 0 ? "0 Hz" : "%dk", hz / 1000);
                // Right-aligned: the label ends 7 pixels left of the plot, 2 clear of the 5-pixel
                // tick.
                canvas.text(g.plotLeft - 7 - Canvas::textWidth(label), y - kTextHeight / 2, label,
                            kInk);
            }
        }
        // The mains harmonics, as marks right of the plot.
        if (mainsHz_ > 0) {
            // Stops at whichever comes first, the count or the top of the plot: 50 Hz mains is
            // marked up to 2000 Hz. A mains frequency of 0 draws no marks.
            for (int h = 1; h <= kMarkedHarmonics && h * mainsHz_ <= kTopHz; ++h) {
                canvas.fill(plotRight + 1, g.plotTop + rowOfHz(h * mainsHz_), kMarksWidth - 3, 1,
                            kMainsMark);
            }
        }

        // Time axis: UTC, ticks on whole multiples of a step that leaves room for the labels.
        const std::int64_t columnMicros = std::int64_t(blocksPerColumn_) * kBlockMicros;
        // The longest step stands if none of them is wide enough. With columns of 100 ms, 64
        // pixels are 6.4 s, so 5 s is too short and 10 s is chosen, with ticks 100 pixels apart.
        int step = kTickSeconds.back();
        for (const int seconds : kTickSeconds) {
            if (std::int64_t(seconds) * 1'000'000 >= kLeastTickSpacing * columnMicros) {
                step = seconds;
                break;
            }
        }
        const std::int64_t stepMicros = std::int64_t(step) * 1'000'000;
        const std::int64_t endMicros = firstUtcMicros_ + std::int64_t(g.plotWidth) * columnMicros;
        const int axisTop = g.timeAxisTop;
        // Rounds the start up to a whole step: with 10 s steps, a start at second 25 has its first
        // tick at 30, and a start exactly at 30 has it right there, thanks to the - 1.
        for (std::int64_t tick = (floorDiv(firstUtcMicros_ - 1, stepMicros) + 1) * stepMicros;
             tick < endMicros; tick += stepMicros) {
            const int x = g.plotLeft + int((tick - firstUtcMicros_) / columnMicros);
            canvas.fill(x, axisTop, 1, 4, kInk);
            const Clock clock = clockOf(tick);
            char label[16];
            // Steps from 60 s up are whole minutes, so their seconds would read 00 at every tick.
            if (step < 60) {
                std::snprintf(label, sizeof label, "%02d:%02d:%02d", clock.hours, clock.minutes,
                              clock.seconds);
            } else {
                std::snprintf(label, sizeof label, "%02d:%02d", clock.hours, clock.minutes);
            }
            const int width = Canvas::textWidth(label);
            // Centred under the tick, but pushed inwards where it would run over the picture's
            // edge.
            canvas.text(std::clamp(x - width / 2, 0, g.width - width), axisTop + 6, label, kInk);
        }

        // Title: the UTC start and the length.
        {
            const std::int64_t day = floorDiv(firstUtcMicros_, 86'400'000'000LL);
            const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
            const Clock start = clockOf(firstUtcMicros_);
            // Missing blocks count too, so the length is the time covered, not the sound captured.
            // It is cut to whole seconds: 95.9 s reads "1 min 35 s".
            const std::int64_t blocks = std::int64_t(columns_) * blocksPerColumn_ + blocksInColumn_;
            const std::int64_t seconds = blocks * kBlockMicros / 1'000'000;
            char title[96];
            const int length =
                std::snprintf(title, sizeof title, "%04d-%02u-%02u %02d:%02d:%02d UTC  ",
                              int(date.year()), unsigned(date.month()), unsigned(date.day()),
                              start.hours, start.minutes, start.seconds);
            if (seconds < 60) {
                std::snprintf(title + length, sizeof title - std::size_t(length), "%d s",
                              int(seconds));
            } else {
                std::snprintf(title + length, sizeof title - std::size_t(length), "%d min %02d s",
                              int(seconds / 60), int(seconds % 60));
            }
            canvas.text(g.plotLeft, (kTitleHeight - kTextHeight) / 2, title, kInk);
        }

        // The colour scale's legend, as the spectrum window shows it.
        // At the right edge, clear of the title above a short plot.
        const int barLeft = g.width - kLegendWidth + 6;
        for (int y = 0; y < g.plotHeight; ++y) {
            // The top row gets kScaleTopDb and the last row exactly kScaleBottomDb, hence the
            // division by the height less one. The labels below use the same scale the other way
            // round.
            const float decibels =
                kScaleTopDb - float(y) / float(g.plotHeight - 1) * (kScaleTopDb - kScaleBottomDb);
            canvas.fill(barLeft, g.plotTop + y, kLegendBarWidth, 1,
                        rgbOf(waterfallColour(decibels)));
        }
        canvas.text(barLeft - 2, (kTitleHeight - kTextHeight) / 2, "dBFS", kInk);
        for (int db = int(kScaleTopDb); db >= int(kScaleBottomDb); db -= 20) {
            const int y = g.plotTop + int((kScaleTopDb - float(db)) /
                                          (kScaleTopDb - kScaleBottomDb) * float(g.plotHeight - 1));
            canvas.fill(barLeft + kLegendBarWidth, y, 4, 1, kInk);
            char label[8];
            std::snprintf(label, sizeof label, "%d", db);
            canvas.text(barLeft + kLegendBarWidth + 6, y - kTextHeight / 2, label, kInk);
        }

        // Whole or not at all, beside the recording.
        const std::string name = utf8Name(png);
        ReplacingFile file;
        PngSink sink{&file, file.create(name.c_str())};
        // The encoder returns nonzero even if the callback's writes failed, so sink.ok has to be
        // checked again after it.
        const bool encoded =
            sink.ok && stbi_write_png_to_func(writeToFile, &sink, canvas.width(), canvas.height(),
                                              3, canvas.data(), canvas.width() * 3) != 0;
        // commit() is reached only when the file was created and every byte was encoded and
        // written; a failure at any step goes to discard().
        if (!sink.ok || !encoded || !file.commit()) {
            // Taken before discard() so that the message belongs to the step that failed. Zero
            // means the system reported no error, which leaves the encoder as the cause.
            const int error = file.lastError();
            file.discard();
            return "Cannot write the spectrogram " + name + ": " +
                   (error != 0 ? std::system_category().message(error)
                               : std::string("the picture could not be encoded"));
        }
        return {};
    } catch (const std::exception& e) {
        return std::string("Cannot draw the spectrogram: ") + e.what();
    }
}

}  // namespace brimvale
