// The block processors: the sample moves of the copy and octave modes, which
// slider positions each mode reads, and the gain table.

#include "dsp/block_processor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numeric>
#include <vector>

namespace brimvale {
namespace {

using BlockSamples = std::array<Sample, kBlockSamples>;

// Slider positions that record every read, to show which mode reads what.
class RecordingSliders final : public SliderPositions {
public:
    RecordingSliders(int volume, int feedback) : volume_(volume), feedback_(feedback) {}
    // Appends one letter per read, so the string shows the order of the reads as well as their
    // number. It is mutable because the interface's methods are const.
    int volumePosition() const noexcept override {
        reads.push_back('V');
        return volume_;
    }
    int feedbackPosition() const noexcept override {
        reads.push_back('F');
        return feedback_;
    }
    mutable std::string reads;

private:
    int volume_;
    int feedback_;
};

struct Chain {
    explicit Chain(ProcessingMode mode, int volume = 0, int feedback = 50)
        : sliders(volume, feedback), settings(sliders) {
        fillGainTable(gains);
        settings.setMode(mode);
    }
    // The canceller and the retune request belong to the Chain, so a second run() continues from
    // the state the first one left.
    BlockSamples run(const BlockSamples& input) {
        BlockSamples output;
        output.fill(Sample{-7});  // every sample must be written
        processBlock(input.data(), output.data(), {settings, gains, canceller, retune});
        return output;
    }

    // Must stay ahead of settings, which is constructed from it; members are built in the order of
    // declaration.
    RecordingSliders sliders;
    LiveSettings settings;
    GainTable gains{};
    HumCanceller canceller;
    HumRetuneRequest retune;
};

// Each value equals its index, so an output sample names the input position it came from.
BlockSamples ramp() {
    BlockSamples in;
    std::iota(in.begin(), in.end(), Sample{0});
    return in;
}

TEST(BlockProcessor, StraightThruCopiesEverySample) {
    BlockSamples in;
    // Steps of 7919 modulo 65536 scatter the values over the whole signed range: index 0 gives
    // -32768 and index 9 gives -27033.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = Sample((i * 7919) % 65536 - 32768);
    EXPECT_EQ(Chain(ProcessingMode::StraightThru).run(in), in);
}

TEST(BlockProcessor, DoubleFrequencyKeepsTheEvenSamplesTwice) {
    const BlockSamples out = Chain(ProcessingMode::DoubleFrequency).run(ramp());
    // The even samples fill the first half and then again the second: index 3 and index
    // kBlockSamples / 2 + 3 both hold 6.
    for (std::size_t i = 0; i < kBlockSamples / 2; ++i) {
        ASSERT_EQ(out[i], Sample(2 * i)) << i;
        ASSERT_EQ(out[kBlockSamples / 2 + i], Sample(2 * i)) << i;
    }
}

TEST(BlockProcessor, HalfFrequencyRepeatsTheFirstHalfAndDropsTheSecond) {
    BlockSamples in = ramp();
    const BlockSamples out = Chain(ProcessingMode::HalfFrequency).run(in);
    // Each input sample appears twice in a row, so outputs 6 and 7 both hold input 3.
    for (std::size_t i = 0; i < kBlockSamples; ++i) ASSERT_EQ(out[i], Sample(i / 2)) << i;

    // Overwriting the second half of the input leaves the output unchanged, which shows that this
    // half has no influence.
    for (std::size_t i = kBlockSamples / 2; i < kBlockSamples; ++i) in[i] = Sample(-1);
    EXPECT_EQ(Chain(ProcessingMode::HalfFrequency).run(in), out);
}

TEST(BlockProcessor, CopyAndOctaveModesNeverReadTheSliders) {
    BlockSamples in;
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = Sample(1000 * std::sin(0.05 * double(i)));
    for (const auto mode : {ProcessingMode::StraightThru, ProcessingMode::DoubleFrequency,
                            ProcessingMode::HalfFrequency}) {
        SCOPED_TRACE(int(mode));
        // The sliders stand at opposite ends, so any influence would show in the samples. The
        // empty read strings rule out a read that happens to have no effect.
        Chain quiet(mode, 0, 0);
        Chain loud(mode, 100, 100);
        EXPECT_EQ(quiet.run(in), loud.run(in));
        EXPECT_EQ(quiet.sliders.reads, "");
        EXPECT_EQ(loud.sliders.reads, "");
    }
}

TEST(BlockProcessor, HumModesReadVolumeThenFeedbackOncePerBlock) {
    for (const auto mode : {ProcessingMode::HumNull60, ProcessingMode::HumNull50}) {
        Chain chain(mode);
        chain.retune.request(humFrequencyOf(mode));
        // Two blocks with one volume and one feedback read apiece give VFVF; another order or a
        // repeated read would change the string.
        chain.run(ramp());
        chain.run(ramp());
        EXPECT_EQ(chain.sliders.reads, "VFVF") << int(mode);
    }
}

TEST(BlockProcessor, BothHumModesRunTheSameCode) {
    BlockSamples in;
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i] = Sample(5000 * std::sin(2 * 3.14159265 * 60 * double(i) / kSampleRate) +
                       double((i * 37) % 200));
    }
    Chain sixty(ProcessingMode::HumNull60, 40, 75);
    Chain fifty(ProcessingMode::HumNull50, 40, 75);
    // Both cancellers are set to 50 Hz by hand, with no retune pending, so the mode is the one
    // thing in which the two chains differ.
    for (Chain* chain : {&sixty, &fifty}) chain->canceller.configure(22050.0, 50.0);
    // The canceller carries samples over from block to block, so the later rounds also compare
    // what the earlier ones left behind.
    for (int block = 0; block < 3; ++block) EXPECT_EQ(sixty.run(in), fifty.run(in)) << block;
}

TEST(BlockProcessor, RetuneIsAppliedBeforeTheNextHumBlock) {
    struct Case {
        ProcessingMode mode;
        int humFrequency;
        int prefill;
    };
    for (const auto& c :
         {Case{ProcessingMode::HumNull60, 60, 387}, Case{ProcessingMode::HumNull50, 50, 464}}) {
        Chain chain(c.mode);
        chain.retune.request(c.humFrequency);
        BlockSamples in;
        // The first input is -10000, so zeros at the start of the output come from the empty delay
        // line and not from a silent input.
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = Sample((i * 7919) % 20000 - 10000);
        const BlockSamples out = chain.run(in);
        // For 60 Hz the line length is 388: outputs 0 to 386 are zero and output 387 is the first
        // with sound. A retune applied after the block would not give this pattern.
        EXPECT_EQ(chain.canceller.lineLength(), c.prefill + 1);
        for (int i = 0; i < c.prefill; ++i) ASSERT_EQ(out[std::size_t(i)], 0) << i;
        EXPECT_NE(out[std::size_t(c.prefill)], 0);
    }
}

TEST(FeedbackPosition, WholeQuartersAreExact) {
    // Quarters have exact binary forms, so these results can be compared for equality without a
    // tolerance.
    const std::vector<std::pair<int, float>> cases = {
        {0, 0.0f}, {25, 0.25f}, {50, 0.5f}, {75, 0.75f}, {100, 1.0f}};
    for (const auto& [position, factor] : cases) {
        EXPECT_EQ(feedbackFromPosition(position), factor) << position;
    }
}

TEST(GainTable, ListedEntriesToEightDigits) {
    GainTable gains{};
    fillGainTable(gains);
    // The values follow 10 to the power 0.3 * j / 20: entry 20 is 10 to the 0.3, or 1.9952623, and
    // entry 100 is 10 to the 1.5, or 31.622776.
    const std::vector<std::pair<int, double>> listed = {
        {0, 1.0},        {1, 1.0351422},  {10, 1.4125376}, {20, 1.9952623},
        {50, 5.6234131}, {67, 10.115794}, {80, 15.848929}, {100, 31.622776}};
    for (const auto& [j, value] : listed) {
        // The tolerance scales with the value, since the entries span a factor of more than 30 and
        // a fixed one would be too loose for the small ones.
        EXPECT_NEAR(gains[std::size_t(j)], value, 0.5e-7 * value) << "entry " << j;
    }
    // Exact, so the lowest volume position applies a gain of one with no rounding error.
    EXPECT_EQ(gains[0], 1.0f);
    for (std::size_t j = 1; j < gains.size(); ++j) {
        EXPECT_GT(gains[j], gains[j - 1]) << j;
        // 0.3 dB a step
        EXPECT_NEAR(20.0 * std::log10(double(gains[j]) / double(gains[j - 1])), 0.3, 1e-5) << j;
    }
}

}  // namespace
}  // namespace brimvale
