// What the window draws and says besides the level: the waterfall, the hint
// when the ticked hum box does not match the mains, the guard, and the
// second buzz found and removed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "spectrum_analysis.h"
#include "test_signals.h"

namespace brimvale {
namespace {

// Luminance, in thousandths of a step.
std::uint32_t brightness(std::uint32_t pixel) {
    // The weights add up to 1000, so white gives 255000. The alpha byte is ignored.
    return 299 * ((pixel >> 16) & 0xFF) + 587 * ((pixel >> 8) & 0xFF) + 114 * (pixel & 0xFF);
}

TEST(Waterfall, ColourScaleGrowsBrighterWithLevel) {
    std::uint32_t previous = 0;
    for (float db = kScaleBottomDb; db <= kScaleTopDb; db += 10.0f) {
        const std::uint32_t now = brightness(waterfallColour(db));
        // Equal brightness is accepted between 10 dB steps; only a step back fails.
        EXPECT_GE(now, previous) << db << " dB";
        previous = now;
    }
    // Levels outside the scale are held at its ends, opaque black below and opaque white above.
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
            // Time runs on across blocks, so the sine has no jump at a block boundary that would
            // spread it over other frequencies.
            const double t = double(b * kBlockSamples + n) / kSampleRate;
            block[std::size_t(n)] =
                Sample(std::lround(8000.0 * std::sin(2.0 * std::numbers::pi * kToneHz * t)));
        }
        column.addBlock(block.data());
        // One column for each block, so the waterfall's time axis advances by blocks.
        waterfall.addColumn(column.levels());
    }
    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight);
    // Twenty seconds over 200 pixels is 10 pixels a second: the tone fills about the last 50
    // columns, and everything left of them is older than the first block. The last argument is the
    // row stride in pixels.
    waterfall.render(20, kWidth, kHeight, pixels.data(), kWidth);

    // Row 0 is the top and stands for half the sample rate, the bottom for 0 Hz, so a higher tone
    // gets a smaller row number.
    const int toneRow = int(kHeight * (1.0 - kToneHz / (kSampleRate / 2.0)));
    int brightestRow = -1;
    std::uint32_t brightest = 0;
    for (int y = 0; y < kHeight; ++y) {
        // Searches the rightmost pixel column, which holds the newest sound.
        const std::uint32_t b = brightness(pixels[std::size_t(y) * kWidth + kWidth - 1]);
        if (b > brightest) {
            brightest = b;
            brightestRow = y;
        }
    }
    EXPECT_NEAR(brightestRow, toneRow, 1);
    EXPECT_EQ(pixels[std::size_t(toneRow) * kWidth], 0xFF000000U) << "before the first column";
    // The middle of the picture is 10 s back, before the 5 s of tone began, so the tone's row must
    // still be black there.
    EXPECT_EQ(pixels[std::size_t(toneRow) * kWidth + kWidth / 2], 0xFF000000U);
}

// The analysis after six seconds of 50 Hz hum in the given mode.
SpectrumReadout afterHum(ProcessingMode mode, CancellerChoice canceller,
                         std::uint64_t guardActions) {
    const std::size_t count = 6 * kSampleRate;
    // The hum is at 50.01 Hz and not 50, so the text checked later has to come from a measurement
    // and not from the nominal value.
    const std::vector<Sample> sound =
        test::mix(test::hum(count, 50.01, {{1, 3000.0}, {3, 1000.0}}), test::noise(count, 9, 500));
    SpectrumAnalysis analysis;
    // The blocks are filled by hand and no chain runs, so the mode, canceller and guard count are
    // whatever the caller claims. The same samples serve as input and output.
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
    // The marks start at the fundamental, so index 2 is the third harmonic: 3 * 50.01 = 150.03.
    EXPECT_NEAR(wrong.harmonicMarksHz[2], 150.03, 0.05);
    EXPECT_EQ(wrong.hintText,
              "The hum here is 50 Hz, but the 60 Hz box is ticked: tick Hum null (50Hz).");

    const SpectrumReadout right = afterHum(ProcessingMode::HumNull50, CancellerChoice::Standard, 0);
    EXPECT_EQ(right.hintText, "");
    // Output and input are the same here: nothing removed.
    EXPECT_EQ(right.humRemovedText,
              "Hum removed: 0.0 dB at the mains harmonics, over the last 3 s");

    // The hum is present here too, but with no box ticked there is no wrong choice to point out.
    EXPECT_EQ(afterHum(ProcessingMode::StraightThru, CancellerChoice::Standard, 0).hintText, "");
}

TEST(SpectrumReadout, SaysWhetherTheGuardHasActedSinceTheBoxWasTicked) {
    struct Case {
        ProcessingMode mode;
        CancellerChoice canceller;
        std::uint64_t actions;
        const char* text;
    };
    // Covers the three wordings for none, one and several actions, then the two cases where a
    // count has no meaning: the tracking canceller and no hum box at all.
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
    // Every block of a run carries the same count, so 4 must read as 4 times: the count is taken
    // as it stands and not added up over the blocks.
    for (const Case& c : cases) {
        EXPECT_EQ(afterHum(c.mode, c.canceller, c.actions).guardText, c.text);
    }
}

// A display's buzz: 40 harmonics, to 3 kHz at 75 Hz, falling gently.
std::vector<std::pair<int, double>> displayBuzz() {
    std::vector<std::pair<int, double>> harmonics;
    // The amplitude falls with the square root of the harmonic number: 800 at the first, 400 at
    // the fourth, about 126 at the fortieth.
    for (int h = 1; h <= 40; ++h) harmonics.emplace_back(h, 800.0 / std::sqrt(double(h)));
    return harmonics;
}

// A 75.02 Hz buzz beside a 50 Hz mains hum: found in the first seconds after
// it is asked for, then measured at its harmonics while the chain removes it.
TEST(SpectrumReadout, FindsASecondBuzzAndSaysHowMuchOfItIsRemoved) {
    // The ten seconds are used in three stretches: two in which the search is still open, three in
    // which the buzz is found, and five in which the blocks report it as being removed.
    const std::size_t count = 10 * kSampleRate;
    const std::vector<Sample> buzz = test::hum(count, 75.02, displayBuzz());
    const std::vector<Sample> sound = test::mix(
        test::mix(test::hum(count, 50.01, {{1, 3000.0}, {3, 1000.0}}), test::noise(count, 9, 500)),
        buzz);
    SpectrumAnalysis analysis;
    analysis.update(true, true);
    EXPECT_EQ(analysis.readout().otherBuzzText, "Other buzz: off");
    analysis.findOtherBuzz(true);

    TappedBlock block;
    block.mode = ProcessingMode::HumNull50;
    // Plays the stretch [from, to) in whole blocks and then refreshes the readout. A fundamental
    // of 0.0 marks blocks for which no second buzz is being removed.
    const auto feed = [&](std::size_t from, std::size_t to, double fundamental) {
        block.otherBuzzHz = fundamental;
        for (std::size_t at = from; at + kBlockSamples <= to; at += kBlockSamples) {
            for (std::size_t i = 0; i < kBlockSamples; ++i) {
                block.input[i] = sound[at + i];
                // The buzz 34 dB down; the mains and the rest as they came.
                block.output[i] = Sample(std::lround(sound[at + i] - 0.98 * buzz[at + i]));
            }
            analysis.addBlock(block);
        }
        analysis.update(true, true);
    };
    feed(0, 2 * kSampleRate, 0.0);
    EXPECT_EQ(analysis.readout().otherBuzzText, "Other buzz: looking for one in the input…");
    // An empty result means that the search has not ended; a search that ends without a buzz gives
    // 0.0 instead, as the last test shows.
    EXPECT_FALSE(analysis.takeOtherBuzzFound());
    feed(2 * kSampleRate, 5 * kSampleRate, 0.0);
    // Taking the result also clears it, so the caller gets each find once and has to keep the
    // value itself.
    const std::optional<double> found = analysis.takeOtherBuzzFound();
    ASSERT_TRUE(found);
    EXPECT_NEAR(*found, 75.02, 0.01);
    EXPECT_FALSE(analysis.takeOtherBuzzFound()) << "handed over once";
    // The buzz is known, but the blocks so far carried 0.0, so there is no removal to report and
    // no harmonics are marked.
    EXPECT_EQ(analysis.readout().otherBuzzText, "Other buzz: 75.02 Hz, measuring…");
    EXPECT_TRUE(analysis.readout().otherBuzzMarksHz.empty()) << "not yet removed";

    // From here the blocks name the fundamental, which is what lets the analysis measure the
    // removal at its harmonics.
    feed(5 * kSampleRate, count, 75.02);
    // Within a decibel of what was taken off, the programme beside it aside.
    double hz = 0.0, removed = 0.0;
    // A count of 2 means that both numbers were read. The message shows the whole text if its form
    // differs.
    ASSERT_EQ(std::sscanf(analysis.readout().otherBuzzText.c_str(),
                          "Other buzz: %lf Hz, %lf dB removed", &hz, &removed),
              2)
        << analysis.readout().otherBuzzText;
    EXPECT_EQ(hz, 75.02);
    // Taking away 0.98 of the buzz leaves 0.02 of its amplitude, and -20 * log10(0.02) is about
    // 34.0 dB.
    EXPECT_NEAR(removed, -20.0 * std::log10(0.02), 1.0);
    ASSERT_EQ(analysis.readout().otherBuzzMarksHz.size(),
              std::size_t{SpectrumAnalysis::kMarkedHarmonics});
    // The second harmonic, 2 * 75.02. The tolerance is tiny because the marks follow the
    // fundamental given in the blocks and not the measured one.
    EXPECT_NEAR(analysis.readout().otherBuzzMarksHz[1], 150.04, 1e-9);

    analysis.findOtherBuzz(false);
    // The readout changes on an update, so switching the search off is followed by one before the
    // text is checked.
    analysis.update(true, true);
    EXPECT_EQ(analysis.readout().otherBuzzText, "Other buzz: off");
}

TEST(SpectrumReadout, SaysSoWhenNoSecondBuzzStandsOut) {
    const std::size_t count = 6 * kSampleRate;
    // Mains hum and noise only: the 60 Hz harmonics must not be offered as a second buzz.
    const std::vector<Sample> sound =
        test::mix(test::hum(count, 60.0, {{1, 3000.0}, {2, 1000.0}}), test::noise(count, 3, 500));
    SpectrumAnalysis analysis;
    analysis.findOtherBuzz(true);
    TappedBlock block;
    block.mode = ProcessingMode::HumNull60;
    for (std::size_t at = 0; at + kBlockSamples <= count; at += kBlockSamples) {
        std::copy_n(&sound[at], kBlockSamples, block.input.begin());
        std::copy_n(&sound[at], kBlockSamples, block.output.begin());
        analysis.addBlock(block);
    }
    analysis.update(true, true);
    // The optional holds 0.0, which says that the search is over and found nothing, as distinct
    // from an empty one.
    EXPECT_EQ(analysis.takeOtherBuzzFound(), 0.0);
    EXPECT_EQ(analysis.readout().otherBuzzText, "Other buzz: none stands out of the input");
}

}  // namespace
}  // namespace brimvale
