// What the window draws and says besides the level: the waterfall, the hint
// when the ticked hum box does not match the mains, and the guard.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "spectrum_analysis.h"
#include "test_signals.h"

namespace brimvale {
namespace {

// Luminance, in thousandths of a step.
std::uint32_t brightness(std::uint32_t pixel) {
    return 299 * ((pixel >> 16) & 0xFF) + 587 * ((pixel >> 8) & 0xFF) + 114 * (pixel & 0xFF);
}

TEST(Waterfall, ColourScaleGrowsBrighterWithLevel) {
    std::uint32_t previous = 0;
    for (float db = kScaleBottomDb; db <= kScaleTopDb; db += 10.0f) {
        const std::uint32_t now = brightness(waterfallColour(db));
        EXPECT_GE(now, previous) << db << " dB";
        previous = now;
    }
    EXPECT_EQ(waterfallColour(kScaleBottomDb - 50.0f), 0xFF000000U);
    EXPECT_EQ(waterfallColour(kScaleTopDb + 50.0f), 0xFFFFFFFFU);
}

TEST(Waterfall, DrawsAToneAtItsHeightAndOnlyWhereItWasHeard) {
    constexpr double kToneHz = 5000.0;
    constexpr int kWidth = 200;
    constexpr int kHeight = 110;
    SpectrumColumn column;
    Waterfall waterfall;
    std::vector<Sample> block(kBlockSamples);
    // Five seconds of tone: a quarter of the 20 s shown, at the right.
    for (int b = 0; b < 5 * kBlocksPerSecond; ++b) {
        for (int n = 0; n < kBlockSamples; ++n) {
            const double t = double(b * kBlockSamples + n) / kSampleRate;
            block[std::size_t(n)] =
                Sample(std::lround(8000.0 * std::sin(2.0 * std::numbers::pi * kToneHz * t)));
        }
        column.addBlock(block.data());
        waterfall.addColumn(column.levels());
    }
    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight);
    waterfall.render(20, kWidth, kHeight, pixels.data(), kWidth);

    const int toneRow = int(kHeight * (1.0 - kToneHz / (kSampleRate / 2.0)));
    int brightestRow = -1;
    std::uint32_t brightest = 0;
    for (int y = 0; y < kHeight; ++y) {
        const std::uint32_t b = brightness(pixels[std::size_t(y) * kWidth + kWidth - 1]);
        if (b > brightest) {
            brightest = b;
            brightestRow = y;
        }
    }
    EXPECT_NEAR(brightestRow, toneRow, 1);
    EXPECT_EQ(pixels[std::size_t(toneRow) * kWidth], 0xFF000000U) << "before the first column";
    EXPECT_EQ(pixels[std::size_t(toneRow) * kWidth + kWidth / 2], 0xFF000000U);
}

// The analysis after six seconds of 50 Hz hum in the given mode.
SpectrumReadout afterHum(ProcessingMode mode, CancellerChoice canceller,
                         std::uint64_t guardActions) {
    const std::size_t count = 6 * kSampleRate;
    const std::vector<Sample> sound =
        test::mix(test::hum(count, 50.01, {{1, 3000.0}, {3, 1000.0}}), test::noise(count, 9, 500));
    SpectrumAnalysis analysis;
    TappedBlock block;
    block.mode = mode;
    block.canceller = canceller;
    block.guardActions = guardActions;
    for (std::size_t at = 0; at + kBlockSamples <= count; at += kBlockSamples) {
        std::copy_n(&sound[at], kBlockSamples, block.input.begin());
        std::copy_n(&sound[at], kBlockSamples, block.output.begin());
        analysis.addBlock(block);
    }
    analysis.update(true, true);
    return analysis.readout();
}

TEST(SpectrumReadout, ShowsTheMainsItsHarmonicsAndAHintWhenTheWrongBoxIsTicked) {
    const SpectrumReadout wrong = afterHum(ProcessingMode::HumNull60, CancellerChoice::Standard, 0);
    EXPECT_EQ(wrong.mainsText, "50.01 Hz");
    ASSERT_GE(wrong.harmonicMarksHz.size(), 3u);
    EXPECT_NEAR(wrong.harmonicMarksHz[2], 150.03, 0.05);
    EXPECT_EQ(wrong.hintText,
              "The hum here is 50 Hz, but the 60 Hz box is ticked: tick Hum null (50Hz).");

    const SpectrumReadout right = afterHum(ProcessingMode::HumNull50, CancellerChoice::Standard, 0);
    EXPECT_EQ(right.hintText, "");
    // Output and input are the same here: nothing removed.
    EXPECT_EQ(right.humRemovedText,
              "Hum removed: 0.0 dB at the mains harmonics, over the last 3 s");

    EXPECT_EQ(afterHum(ProcessingMode::StraightThru, CancellerChoice::Standard, 0).hintText, "");
}

TEST(SpectrumReadout, SaysWhetherTheGuardHasActedSinceTheBoxWasTicked) {
    struct Case {
        ProcessingMode mode;
        CancellerChoice canceller;
        std::uint64_t actions;
        const char* text;
    };
    const std::vector<Case> cases{
        {ProcessingMode::HumNull50, CancellerChoice::Standard, 0,
         "Guard: has not acted since the hum box was ticked"},
        {ProcessingMode::HumNull50, CancellerChoice::Standard, 1,
         "Guard: acted once since the hum box was ticked"},
        {ProcessingMode::HumNull60, CancellerChoice::Standard, 4,
         "Guard: acted 4 times since the hum box was ticked"},
        {ProcessingMode::HumNull50, CancellerChoice::Tracking, 0,
         "Guard: the tracking canceller cannot run away and needs none"},
        {ProcessingMode::StraightThru, CancellerChoice::Standard, 0,
         "Guard: idle, no hum box is ticked"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(afterHum(c.mode, c.canceller, c.actions).guardText, c.text);
    }
}

}  // namespace
}  // namespace brimvale
