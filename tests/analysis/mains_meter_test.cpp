// The mains frequency and the hum removed, as the spectrum window works them
// out, against the hum that was synthesized and against a direct measurement
// of a canceller run.

#include "mains_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis_tap.h"
#include "dsp/signal_chain_parts.h"
#include "spectrum_analysis.h"
#include "test_signals.h"

namespace brimvale {
namespace {

// Long enough for a reading; the shortest useful length is tested separately below.
constexpr std::size_t kFiveSeconds = 5 * kSampleRate;
// Pairs of harmonic number and amplitude, with the fourth left out. The peaks add up to 4600 at
// most, far from the sample limits, so the hum itself is not clipped.
const std::vector<std::pair<int, double>> kHumHarmonics{
    {1, 2500.0}, {2, 500.0}, {3, 1200.0}, {5, 400.0}};

enum class Over { Noise, Programme };

// The seed is fixed, so each combination of cover and frequency gives the same samples on every
// run and a failure can be repeated.
std::vector<Sample> humUnder(Over over, double mainsHz, std::size_t count) {
    const std::vector<Sample> hum = test::hum(count, mainsHz, kHumHarmonics);
    const std::vector<Sample> cover =
        over == Over::Noise ? test::noise(count, 7, 4000) : test::programme(count, 7, 8000.0);
    return test::mix(hum, cover);
}

// The same block goes in as input and as output, because only the finding of the hum is tested
// here and not its removal. A tail shorter than a block is left out.
std::optional<MainsReading> measureAfter(const std::vector<Sample>& sound) {
    MainsMeter meter;
    for (std::size_t at = 0; at + kBlockSamples <= sound.size(); at += kBlockSamples) {
        meter.addBlock(&sound[at], &sound[at], 1.0f, false);
    }
    return meter.measure();
}

TEST(MainsMeter, ReadsTheMainsFrequencyWithinTwoHundredthsOfAHertzInFiveSeconds) {
    for (const Over over : {Over::Noise, Over::Programme}) {
        for (const double mainsHz : {49.95, 50.00, 50.05, 59.97, 60.03}) {
            SCOPED_TRACE(std::to_string(mainsHz) + " Hz hum under " +
                         (over == Over::Noise ? "noise" : "a programme"));
            const std::optional<MainsReading> reading =
                measureAfter(humUnder(over, mainsHz, kFiveSeconds));
            ASSERT_TRUE(reading.has_value());
            EXPECT_EQ(reading->nominalHz, mainsHz < 55.0 ? 50 : 60);
            // Tight enough to catch a meter that merely returns the nominal value: 50 for 49.95
            // would be off by 0.05, and 60 for 59.97 by 0.03.
            EXPECT_NEAR(reading->frequencyHz, mainsHz, 0.02);
        }
    }
}

TEST(MainsMeter, FindsNoHumWhereThereIsNone) {
    // The programme has harmonics of its own, so a harmonic sound alone must not pass for mains
    // hum. The zeros check that total silence gives no reading either.
    EXPECT_FALSE(measureAfter(test::noise(kFiveSeconds, 3, 8000)).has_value());
    EXPECT_FALSE(measureAfter(test::programme(kFiveSeconds, 3, 8000.0)).has_value());
    EXPECT_FALSE(measureAfter(std::vector<Sample>(kFiveSeconds, 0)).has_value());
}

TEST(MainsMeter, GivesNoReadingBeforeTwoSeconds) {
    // The same kind of hum is found in five seconds above, so the refusal comes from the length of
    // one second and not from the sound.
    EXPECT_FALSE(measureAfter(humUnder(Over::Noise, 50.0, kSampleRate)).has_value());
}

// The chain as the live program runs it, with the tap on it, feeding the
// window's analysis block by block.
struct CancellerRun {
    CancellerChoice canceller;
    ProcessingMode mode;
    // The frequency actually synthesized, which may lie off the nominal one in the mode.
    double mainsHz;
    // Also the index into the gain table, used below to undo the volume.
    int volumePosition;
};

TEST(HumRemoved, MatchesADirectMeasurementOfACancellerRunWithinOneDecibel) {
    // Both lengths are rounded down to whole blocks, so the loop below ends exactly at the end of
    // the buffers and the measured stretch starts on a block boundary.
    constexpr std::size_t kRunSamples = 8 * kSampleRate / kBlockSamples * kBlockSamples;
    constexpr std::size_t kMeasured = 3 * kSampleRate / kBlockSamples * kBlockSamples;
    // The standard canceller gets hum exactly at nominal, while the tracking one gets it 0.04 and
    // 0.03 Hz away. Volume positions other than 0 show that the gain is not mistaken for removal.
    const std::vector<CancellerRun> runs{
        {CancellerChoice::Standard, ProcessingMode::HumNull50, 50.0, 0},
        {CancellerChoice::Standard, ProcessingMode::HumNull60, 60.0, 20},
        {CancellerChoice::Tracking, ProcessingMode::HumNull50, 50.04, 0},
        {CancellerChoice::Tracking, ProcessingMode::HumNull60, 59.97, 10},
    };
    for (const CancellerRun& run : runs) {
        SCOPED_TRACE(std::to_string(run.mainsHz) + " Hz, volume " +
                     std::to_string(run.volumePosition) +
                     (run.canceller == CancellerChoice::Tracking ? ", tracking" : ""));
        const std::vector<Sample> input = test::mix(
            test::hum(kRunSamples, run.mainsHz, kHumHarmonics), test::noise(kRunSamples, 11, 300));
        std::vector<Sample> output(kRunSamples);

        SignalChainParts parts;
        fillGainTable(parts.gains);
        AnalysisTap tap;
        parts.chain.observer = &tap;
        tap.listen(true);
        parts.settings.setCanceller(run.canceller);
        parts.sliders.setVolumePosition(run.volumePosition);
        parts.selectMode(run.mode);
        SpectrumAnalysis analysis;
        for (std::size_t at = 0; at < kRunSamples; at += kBlockSamples) {
            processBlock(&input[at], &output[at], parts.chain);
            // Each block is taken as soon as it is played. The dereference relies on listening
            // being on before the first block; the queue never holds more than this one.
            analysis.addBlock(*tap.next());
        }
        analysis.update(true, true);
        const std::optional<MainsReading> mains = analysis.readout().mains;
        ASSERT_TRUE(mains.has_value());
        const std::optional<double> removed = analysis.mainsMeter().humRemovedDb(*mains);
        ASSERT_TRUE(removed.has_value());

        // Directly: each harmonic's amplitude over the last three seconds at
        // the true frequency, sample by sample, the output's with the Volume
        // gain taken out.
        const double gain = parts.gains[std::size_t(run.volumePosition)];
        // These collect power, not amplitude, so strong harmonics dominate both sums. Were each
        // harmonic cut to a tenth, out would be a hundredth of in and the result 20 dB.
        double in = 0.0;
        double out = 0.0;
        for (int h = 1; h <= MainsMeter::kHarmonics; ++h) {
            const double a =
                test::amplitudeAt(input, kRunSamples - kMeasured, kRunSamples, h * run.mainsHz);
            const double b =
                test::amplitudeAt(output, kRunSamples - kMeasured, kRunSamples, h * run.mainsHz) /
                gain;
            in += a * a;
            out += b * b;
        }
        const double direct = 10.0 * std::log10(in / out);
        std::printf("%.2f Hz, %s canceller: window %.1f dB, direct %.1f dB\n", run.mainsHz,
                    run.canceller == CancellerChoice::Tracking ? "tracking" : "standard", *removed,
                    direct);
        // Agreement near 0 dB would prove little, so the run must first show real removal.
        EXPECT_GT(direct, 15.0) << "the canceller removed too little to compare";
        EXPECT_NEAR(*removed, direct, 1.0);
    }
}

}  // namespace
}  // namespace brimvale
