// The tracking canceller judged on synthesized material (tests/support
// makes it from fixed seeds): how much of a buzz it takes off above 1 kHz and
// how it treats the programme, against the standard canceller and a notch
// chain; tones between the harmonics pass at their level; no block comes out
// louder than it went in, on the provocations that make the standard
// recursion run away; the same output however the stream is cut, on every
// build.

#include "dsp/tracking_canceller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "added_sounds.h"
#include "comparison_material.h"
#include "dsp/block_processor.h"
#include "dsp/buzz_finder.h"
#include "dsp/gain_table.h"
#include "dsp/hum_canceller.h"
#include "dsp/signal_chain_parts.h"
#include "guard_provocations.h"
#include "hum_measures.h"
#include "notch_chain.h"

namespace brimvale {
namespace {

using namespace comparison;
constexpr double kLearnSeconds = 5.0;  // everything is judged from here on
const float kDefaultFeedback = feedbackFromPosition(kDefaultFeedbackPosition);

template <typename Canceller>
Signal inBlocks(Canceller& canceller, const Signal& input, float feedback = kDefaultFeedback,
                float gain = 1.0f) {
    Signal output(input.size());
    for (std::size_t b = 0; b < input.size(); b += kBlockSamples) {
        const int n = int(std::min<std::size_t>(kBlockSamples, input.size() - b));
        canceller.process(input.data() + b, output.data() + b, n, feedback, gain);
    }
    return output;
}

template <typename Canceller>
Signal cancelled(const Signal& input, double hum, float feedback = kDefaultFeedback) {
    auto canceller = std::make_unique<Canceller>();
    EXPECT_EQ(canceller->configure(kSampleRate, hum), 0);
    return inBlocks(*canceller, input, feedback);
}

MaterialRecipe naturalRadio(double hum, double humOverProgrammeDb, double drift,
                            std::uint32_t seed) {
    MaterialRecipe s;
    s.name = "natural radio under " + std::to_string(int(hum)) + " Hz buzz at " +
             std::to_string(int(humOverProgrammeDb)) + " dB, drifting " + std::to_string(drift) +
             " Hz";
    s.programme = Programme::NaturalRadio;
    s.hum.nominal = hum;
    s.hum.drift = drift;
    s.humOverProgrammeDb = humOverProgrammeDb;
    s.seconds = 12.0;
    s.seed = seed;
    return s;
}

struct BuzzCase {
    MaterialRecipe recipe;
    double atLeastAbove1kDb;  // of the buzz above 1 kHz, removed from second 5 on
};

// The buzz above 1 kHz comes off within five seconds, with the hum far over
// the programme or level with it, while the mains wanders; and the programme
// comes through at least as clean as from the standard canceller.
TEST(TrackingCancellerBuzz, TakesTheUpperHarmonicsOffWithinFiveSeconds) {
    const std::vector<BuzzCase> cases = {
        {naturalRadio(60, 20, 0.03, 1), 30.0}, {naturalRadio(50, 20, 0.03, 4), 30.0},
        {naturalRadio(60, 20, 0.1, 6), 30.0},  {naturalRadio(50, 20, -0.1, 11), 30.0},
        {naturalRadio(60, 0, 0.03, 3), 15.0},  {naturalRadio(50, 0, 0.03, 5), 15.0},
        {naturalRadio(60, 0, 0.1, 12), 15.0},  {naturalRadio(60, 10, 0.05, 2), 22.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipe.name);
        const HummedMaterial m = synthesize(c.recipe);
        const HumMeasures tracking =
            measure(m, cancelled<TrackingCanceller>(m.input, c.recipe.hum.nominal), kLearnSeconds);
        const HumMeasures standard =
            measure(m, cancelled<HumCanceller>(m.input, c.recipe.hum.nominal), kLearnSeconds);
        EXPECT_GE(tracking.removedAbove1kDb, c.atLeastAbove1kDb);
        EXPECT_GE(tracking.sdrDb, standard.sdrDb);
        std::printf("%-60s above 1 kHz %5.1f dB (standard %5.1f), SDR %5.1f dB (%5.1f)\n",
                    c.recipe.name.c_str(), tracking.removedAbove1kDb, standard.removedAbove1kDb,
                    tracking.sdrDb, standard.sdrDb);
    }
}

// On speech and music with hum the programme comes through at least as clean
// as from the best of the notch chains sound editors build.
TEST(TrackingCancellerProgramme, SpeechAndMusicComeThroughCleanerThanFromNotches) {
    const std::vector<NotchChainShape> shapes = {{5, 10}, {20, 30}, {20, 100}, {120, 30}};
    for (const Programme programme : {Programme::Speech, Programme::Music}) {
        for (const double hum : {60.0, 50.0}) {
            MaterialRecipe recipe;
            recipe.name = std::string(programme == Programme::Speech ? "speech" : "music") +
                          " with " + std::to_string(int(hum)) + " Hz hum";
            recipe.programme = programme;
            recipe.hum = HumShape{hum, 0.02, 23.0, 20 * hum, 1.0};
            recipe.humOverProgrammeDb = -6.0;
            recipe.seconds = 12.0;
            recipe.seed = programme == Programme::Speech ? 7u : 9u;
            SCOPED_TRACE(recipe.name);
            const HummedMaterial m = synthesize(recipe);
            const HumMeasures tracking =
                measure(m, cancelled<TrackingCanceller>(m.input, hum), kLearnSeconds);
            double bestNotches = -1e9;
            for (const NotchChainShape& shape : shapes) {
                NotchChain chain(kSampleRate, hum, shape);
                Signal out(m.input.size());
                chain.process(m.input.data(), out.data(), int(m.input.size()));
                bestNotches = std::max(bestNotches, measure(m, out, kLearnSeconds).sdrDb);
            }
            EXPECT_GE(tracking.sdrDb, bestNotches);
            EXPECT_GE(tracking.removedHarmonicDb[0], 15.0) << "the fundamental comes off too";
            std::printf("%-24s SDR %5.1f dB (best notch chain %5.1f), fundamental -%4.1f dB\n",
                        recipe.name.c_str(), tracking.sdrDb, bestNotches,
                        tracking.removedHarmonicDb[0]);
        }
    }
}

double rmsFrom(const Signal& s, std::size_t begin) {
    double sum = 0.0;
    for (std::size_t i = begin; i < s.size(); ++i) sum += double(s[i]) * double(s[i]);
    return std::sqrt(sum / double(s.size() - begin));
}

Signal toSignal(const std::vector<double>& v) {
    Signal s(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        s[i] = static_cast<Sample>(std::lround(std::clamp(v[i], -32768.0, 32767.0)));
    }
    return s;
}

std::vector<double> tone(double seconds, double frequency, double level, double vibrato = 0.0,
                         int harmonics = 1) {
    std::vector<double> s(static_cast<std::size_t>(seconds * kSampleRate));
    double phase = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kSampleRate;
        phase += kTwoPi * frequency * (1.0 + vibrato * std::sin(kTwoPi * 5.5 * t)) / kSampleRate;
        for (int h = 1; h <= harmonics; ++h) s[i] += level / h * std::sin(h * phase + h);
    }
    return s;
}

struct ToneCase {
    std::string name;
    std::vector<double> tone;
    double hum;
};

// A steady tone or a held note whose partials fall between the mains
// harmonics comes out at its own level, alone or over hum.
TEST(TrackingCancellerTones, HeldNotesAndTonesBetweenTheHarmonicsKeepTheirLevel) {
    const std::vector<ToneCase> cases = {
        {"steady 440 Hz", tone(10, 440, 10000), 60},
        {"steady 440 Hz", tone(10, 440, 10000), 50},
        {"steady 1234 Hz, quiet", tone(10, 1234, 300), 60},
        {"held note of 261.6 Hz with vibrato", tone(10, 261.63, 8000, 0.005, 6), 60},
        {"held note of 196 Hz with vibrato", tone(10, 196, 8000, 0.005, 6), 50},
        {"held note of 311.1 Hz", tone(10, 311.13, 8000, 0.0, 6), 60},
    };
    for (const auto& c : cases) {
        for (const double humLevel : {0.0, 3000.0}) {
            SCOPED_TRACE(c.name + " in the " + std::to_string(int(c.hum)) + " Hz mode, hum " +
                         std::to_string(int(humLevel)));
            std::vector<double> input = c.tone;
            for (std::size_t i = 0; i < input.size(); ++i) {
                const double w = kTwoPi * c.hum * double(i) / kSampleRate;
                input[i] += humLevel * (std::sin(w) + 0.3 * std::sin(3 * w + 1.0));
            }
            const Signal out = cancelled<TrackingCanceller>(toSignal(input), c.hum);
            const auto from = static_cast<std::size_t>(kLearnSeconds * kSampleRate);
            const double db =
                20.0 * std::log10(rmsFrom(out, from) / rmsFrom(toSignal(c.tone), from));
            EXPECT_LE(std::abs(db), 1.0);
            std::printf("%-36s %2.0f Hz mode, hum %4.0f: %+.2f dB\n", c.name.c_str(), c.hum,
                        humLevel, db);
        }
    }
}

struct ToneOverBuzzCase {
    double hum;
    std::vector<AddedTone> tones;
};

// Steady tones louder than the buzz, between its harmonics (at least 10 Hz
// from the nearest), at their own level: the lock follows the buzz as all its
// harmonics show it, so no tone can draw it to a period of which the tone is
// a harmonic (2383.6 Hz is the 40th harmonic of 59.59 Hz), and the buzz comes
// off nearly as well as without the tones.
TEST(TrackingCancellerTones, TonesLouderThanTheBuzzNeitherGoNorMoveTheLock) {
    const std::vector<ToneOverBuzzCase> cases = {
        {60, {{2383.6, 20}}},
        {60, {{2383.6, 4}}},
        {60, {{3370, 10}}},
        {60, {{110, 20}}},
        {60, {{650, 0}}},
        {50, {{1930, 20}}},
        {50, {{5230, 4}}},
        {50, {{2383.6, 10}, {2817, 10}, {3391, 10}}},
        {60, {{1915, 14}, {2383.6, 14}, {3317, 14}}},
    };
    // What comes off without the tones, per mains frequency.
    auto withoutTones = [](double hum) {
        const HummedMaterial plain =
            withTones(synthesize(naturalRadio(hum, 20, 0.03, hum == 60 ? 1u : 4u)), {}, 0.1);
        return measure(plain, cancelled<TrackingCanceller>(plain.input, hum), kLearnSeconds)
            .removedAbove1kDb;
    };
    const double without60 = withoutTones(60), without50 = withoutTones(50);
    for (const auto& c : cases) {
        const MaterialRecipe recipe = naturalRadio(c.hum, 20, 0.03, c.hum == 60 ? 1u : 4u);
        const HummedMaterial toned = withTones(synthesize(recipe), c.tones, 0.1);
        std::string name = std::to_string(int(c.hum)) + " Hz buzz, tones";
        for (const AddedTone& t : c.tones) {
            name += " " + std::to_string(t.frequency) + " Hz +" + std::to_string(int(t.overBuzzDb));
        }
        SCOPED_TRACE(name);
        TrackingCanceller canceller;
        ASSERT_EQ(canceller.configure(kSampleRate, c.hum), 0);
        const Signal out = inBlocks(canceller, toned.input);
        const double without = c.hum == 60 ? without60 : without50;
        const double with = measure(toned, out, kLearnSeconds).removedAbove1kDb;
        // A tone far louder than the buzz makes every window's reading of the
        // phase noisier, and the read cannot follow the lock's slow error as
        // closely as without it: up to 4.3 dB of the 45 above 1 kHz over
        // seconds 5 to 12 (three loud tones together 3.1 dB).
        EXPECT_GE(with, without - 4.5) << "the buzz comes off nearly as well as without the tones";
        EXPECT_GE(with, 40.0) << "the buzz comes off";
        EXPECT_NEAR(canceller.trackedFrequency(), c.hum, 0.05);
        std::printf("%s: buzz above 1 kHz %5.1f dB off (%5.1f without); tones", name.c_str(), with,
                    without);
        for (const AddedTone& t : c.tones) {
            const double change = toneChangeDb(toned.input, out, t.frequency, kLearnSeconds);
            EXPECT_LE(std::abs(change), 1.0) << t.frequency << " Hz";
            std::printf(" %+.2f", change);
        }
        std::printf(" dB; lock %.3f Hz\n", canceller.trackedFrequency());
    }
}

// The first second: a buzz 20 dB over a faint floor comes off at least as
// quickly as the standard canceller's first figures (7 dB in the first 0.2 s,
// 15 dB from 0.5 to 1 s), and the later depth is the full memory's.
TEST(TrackingCancellerStart, LearnsTheBuzzWithinTheFirstSecond) {
    for (const double hum : {60.0, 50.0}) {
        MaterialRecipe recipe = naturalRadio(hum, 20, 0.03, hum == 60 ? 1u : 4u);
        recipe.seconds = 3.0;
        SCOPED_TRACE(recipe.name);
        const HummedMaterial m = synthesize(recipe);
        const Signal out = cancelled<TrackingCanceller>(m.input, hum);
        const double first = measureBetween(m, out, 0.0, 0.2).removedAllDb;
        const double half = measureBetween(m, out, 0.5, 1.0).removedAllDb;
        const double second = measureBetween(m, out, 1.0, 2.0).removedAllDb;
        EXPECT_GE(first, 7.0);
        EXPECT_GE(half, 15.0);
        EXPECT_GE(second, 22.0);
        std::printf("%2.0f Hz buzz: %4.1f dB off in 0-0.2 s, %4.1f in 0.5-1 s, %4.1f in 1-2 s\n",
                    hum, first, half, second);
    }
}

struct OtherBuzzCase {
    double mains;
    HumShape buzz;                 // the second buzz
    std::vector<AddedTone> tones;  // over the mains buzz, between both series' harmonics
};

// Runs the second series and then the mains canceller on what it leaves, as
// brimvale-process does with --other-buzz.
template <typename Mains>
Signal bothSeries(const Signal& input, double mains, double other) {
    auto first = std::make_unique<Mains>();
    auto second = std::make_unique<TrackingCanceller>();
    EXPECT_EQ(first->configure(kSampleRate, mains), 0);
    EXPECT_EQ(second->configureBuzz(kSampleRate, other), 0);
    const Signal middle = inBlocks(*second, input);
    return inBlocks(*first, middle);
}

// A second buzz beside the mains (a display at 75 Hz with harmonics to 3 kHz,
// a monitor at 70 Hz, a supply's 216.5 Hz series of 36 harmonics, a 400 Hz
// whine), 10 dB over natural radio under a mains buzz: it is found from the
// input alone, and removed by 25 dB over all its harmonics from the fifth
// second on, after either mains canceller; tones louder than it keep their level.
TEST(TrackingCancellerOtherBuzz, FoundAndRemovedBesideTheMains) {
    const std::vector<OtherBuzzCase> cases = {
        {60, HumShape{75.0, 0.05, 17.0, 3000.0, 0.5}, {}},
        {50, HumShape{70.0, 0.05, 17.0, 6000.0, 0.7}, {}},
        {50, HumShape{216.5, 0.1, 17.0, 8000.0, 0.5}, {}},  // to 0.36 of the rate
        {60, HumShape{400.0, 0.2, 17.0, 6000.0, 1.0}, {}},
        {60, HumShape{75.0, 0.05, 17.0, 3000.0, 0.5}, {{1247, 10}, {2383.6, 10}}},
    };
    for (const auto& c : cases) {
        const MaterialRecipe recipe = naturalRadio(c.mains, 10, 0.03, 30u);
        const SecondBuzz s =
            withSecondBuzz(withTones(synthesize(recipe), c.tones, 0.3), c.buzz, 10.0, 31u);
        const std::string name = std::to_string(c.buzz.nominal) + " Hz buzz beside " +
                                 std::to_string(int(c.mains)) + " Hz mains" +
                                 (c.tones.empty() ? "" : ", with tones");
        SCOPED_TRACE(name);
        const FoundBuzz found = findOtherBuzz(s.withBuzz.input.data(), std::size_t(5 * kSampleRate),
                                              kSampleRate, c.mains);
        EXPECT_NEAR(found.fundamental, c.buzz.nominal, 0.1);
        const double other = found.fundamental > 0.0 ? found.fundamental : c.buzz.nominal;
        const Signal tracking = bothSeries<TrackingCanceller>(s.withBuzz.input, c.mains, other);
        const Signal standard = bothSeries<HumCanceller>(s.withBuzz.input, c.mains, other);
        const double removed = measure(s.buzz, tracking, kLearnSeconds).removedAllDb;
        const double afterStandard = measure(s.buzz, standard, kLearnSeconds).removedAllDb;
        EXPECT_GE(removed, 25.0);
        EXPECT_GE(afterStandard, 25.0);
        std::printf(
            "%s: found %.3f Hz (%d harmonics); removed %.1f dB (after the standard "
            "canceller %.1f)",
            name.c_str(), found.fundamental, found.harmonics, removed, afterStandard);
        for (const AddedTone& t : c.tones) {
            const double change =
                toneChangeDb(s.withBuzz.input, tracking, t.frequency, kLearnSeconds);
            EXPECT_LE(std::abs(change), 1.0) << t.frequency << " Hz";
            std::printf(", tone %.0f Hz %+.2f dB", t.frequency, change);
        }
        std::printf("\n");
    }
}

// The live chain with a second buzz chosen runs the second series on the
// input and the chosen mains canceller on what it leaves, bit for bit as
// brimvale-process does; a fundamental out of range leaves the chain as it
// is without one, and choosing none again starts the series afresh next time.
TEST(TrackingCancellerOtherBuzz, TheLiveChainRemovesTheChosenBuzzAsTheFileProcessorDoes) {
    const SecondBuzz s = withSecondBuzz(synthesize(naturalRadio(60, 10, 0.03, 30u)),
                                        HumShape{75.0, 0.05, 17.0, 3000.0, 0.5}, 10.0, 31u);
    const Signal input(
        s.withBuzz.input.begin(),
        s.withBuzz.input.begin() + std::ptrdiff_t(4 * kSampleRate / kBlockSamples * kBlockSamples));
    const auto live = [&](CancellerChoice canceller, int otherBuzz) {
        auto parts = std::make_unique<SignalChainParts>();
        fillGainTable(parts->gains);
        parts->settings.setCanceller(canceller);
        parts->settings.setOtherBuzzMillihertz(otherBuzz);
        parts->selectMode(ProcessingMode::HumNull60);
        Signal output(input.size());
        for (std::size_t b = 0; b < input.size(); b += kBlockSamples) {
            processBlock(input.data() + b, output.data() + b, parts->chain);
        }
        return output;
    };
    const float gain = [] {
        GainTable gains{};
        fillGainTable(gains);
        return gains[kDefaultVolumePosition];
    }();
    const auto processed = [&](auto mains, double other) {
        auto second = std::make_unique<TrackingCanceller>();
        if (other > 0.0) {
            EXPECT_EQ(second->configureBuzz(kSampleRate, other), 0);
        }
        EXPECT_EQ(mains->configure(kSampleRate, 60.0), 0);
        return inBlocks(*mains, other > 0.0 ? inBlocks(*second, input) : input, kDefaultFeedback,
                        gain);
    };
    EXPECT_EQ(live(CancellerChoice::Tracking, 75020),
              processed(std::make_unique<TrackingCanceller>(), 75.02));
    EXPECT_EQ(live(CancellerChoice::Standard, 75020),
              processed(std::make_unique<HumCanceller>(), 75.02));
    // 5 Hz lies below the range: the mains canceller alone.
    EXPECT_EQ(live(CancellerChoice::Tracking, 5000),
              processed(std::make_unique<TrackingCanceller>(), 0.0));
}

// Without a second series in the input nothing is found: not the mains buzz,
// nor its multiples, nor a steady tone.
TEST(TrackingCancellerOtherBuzz, NothingIsFoundWhereThereIsNone) {
    for (const double mains : {60.0, 50.0}) {
        const HummedMaterial m =
            withTones(synthesize(naturalRadio(mains, 20, 0.1, 32u)), {{1234, 10}}, 0.5);
        SCOPED_TRACE(std::to_string(int(mains)) + " Hz mains buzz and a tone");
        const FoundBuzz found =
            findOtherBuzz(m.input.data(), std::size_t(5 * kSampleRate), kSampleRate, mains);
        EXPECT_EQ(found.fundamental, 0.0);
    }
}

// The guard's provocations of the standard canceller, and where it needs a
// guard at all, through the live chain with the tracking canceller chosen.
// otherBuzz: the second buzz chosen, in millihertz (0: none).
Signal liveTrackingChain(const Provocation& p, int otherBuzz = 0,
                         CancellerChoice mains = CancellerChoice::Tracking) {
    SignalChainParts parts;
    parts.settings.setOtherBuzzMillihertz(otherBuzz);
    fillGainTable(parts.gains);
    parts.sliders.setFeedbackPosition(p.feedback);
    parts.sliders.setVolumePosition(p.volume);
    parts.settings.setCanceller(mains);
    parts.retune.request(humFrequencyOf(p.mode));
    parts.settings.setMode(p.mode);
    Signal output(p.input.size() / kBlockSamples * kBlockSamples);
    for (std::size_t b = 0; b < output.size(); b += kBlockSamples) {
        processBlock(p.input.data() + b, output.data() + b, parts.chain);
    }
    return output;
}

// No 40 ms block of output is more than 1 dB above the input times the gain:
// the template is an average of past input, never of its own output.
TEST(TrackingCancellerProvocations, NoBlockSwellsAboveTheInput) {
    GainTable gains{};
    fillGainTable(gains);
    for (const Provocation& p : guardProvocations()) {
        SCOPED_TRACE(p.name + ", Feedback " + std::to_string(p.feedback) + ", Volume " +
                     std::to_string(p.volume));
        const Signal output = liveTrackingChain(p);
        const double gainDb = 20.0 * std::log10(double{gains[std::size_t(p.volume)]});
        const double worst = loudestBlockGainDb(p.input, output) - gainDb;
        EXPECT_LE(worst, 1.0);
        std::printf("%-36s F%-3d V%-2d loudest block %+.2f dB against the input\n", p.name.c_str(),
                    p.feedback, p.volume, worst);
    }
}

// The same with a second series at 75 Hz before the mains canceller. Each
// series keeps within about 0.8 dB of its own input, but where their
// harmonics meet (300 Hz is a harmonic of 50, 60 and 75 Hz) the two swells
// add up (to +1.36 dB with a 60 Hz hum in the 50 Hz mode) unless the chain
// holds the block to its input.
TEST(TrackingCancellerProvocations, NoBlockSwellsAboveTheInputWithASecondSeries) {
    GainTable gains{};
    fillGainTable(gains);
    for (const CancellerChoice mains : {CancellerChoice::Tracking, CancellerChoice::Standard}) {
        for (const Provocation& p : guardProvocations()) {
            SCOPED_TRACE(p.name + ", Feedback " + std::to_string(p.feedback) + ", Volume " +
                         std::to_string(p.volume) + ", mains canceller " +
                         (mains == CancellerChoice::Tracking ? "tracking" : "standard"));
            const Signal output = liveTrackingChain(p, 75000, mains);
            const double gainDb = 20.0 * std::log10(double{gains[std::size_t(p.volume)]});
            const double worst = loudestBlockGainDb(p.input, output) - gainDb;
            EXPECT_LE(worst, 1.0);
            std::printf("%-36s F%-3d V%-2d +75 Hz loudest block %+.2f dB against the input\n",
                        p.name.c_str(), p.feedback, p.volume, worst);
        }
    }
}

// Natural radio alone, which makes the standard canceller's recursion run away at
// Feedback 90: nothing grows. The template holds (1 - lambda) / (1 + lambda)
// of the programme's mean power, which in a quiet block between loud sferics
// comes to about +1 dB over that block's input.
TEST(TrackingCancellerProvocations, NaturalRadioAloneNeverGrows) {
    const Provocation p{"natural radio, no hum",
                        toSignal(programmeSignal(Programme::NaturalRadio, 30, 21)),
                        ProcessingMode::HumNull60, 90, 0};
    const Signal output = liveTrackingChain(p);
    EXPECT_LE(loudestBlockGainDb(p.input, output), 1.5);
    const std::size_t half = output.size() / 2;
    EXPECT_LE(loudestBlockGainDb(Signal(p.input.begin() + std::ptrdiff_t(half), p.input.end()),
                                 Signal(output.begin() + std::ptrdiff_t(half), output.end())),
              loudestBlockGainDb(p.input, output))
        << "no worse late than early";
}

// A hum that stops abruptly leaves no ghost: from the second block after the
// stop on, no block is more than 1 dB above its (now quiet) input.
TEST(TrackingCancellerProvocations, AHumThatStopsLeavesNoGhost) {
    for (const double hum : {60.0, 50.0}) {
        SCOPED_TRACE(std::to_string(int(hum)) + " Hz buzz stopping after 6 s");
        Signal input = humWithNoise(9, hum, 4000, 100, 8);
        const Signal quiet = humWithNoise(9, hum, 0, 100, 9);
        const std::size_t stop = 6 * kSampleRate + 300;  // inside a block
        std::copy(quiet.begin() + std::ptrdiff_t(stop), quiet.end(),
                  input.begin() + std::ptrdiff_t(stop));
        const Signal output = cancelled<TrackingCanceller>(input, hum);
        const std::size_t after = (stop / kBlockSamples + 2) * kBlockSamples;
        const double worst =
            loudestBlockGainDb(Signal(input.begin() + std::ptrdiff_t(after), input.end()),
                               Signal(output.begin() + std::ptrdiff_t(after), output.end()));
        EXPECT_LE(worst, 1.0);
        std::printf("%2.0f Hz buzz stopped: loudest later block %+.2f dB against the input\n", hum,
                    worst);
    }
}

// Input made with +, -, * alone (a rotating phasor for the hum, a linear
// congruential generator for the noise), so that it is the same on every build.
// A phasor turning by 60.02 Hz at 22050 Hz by default: cos and sin of the
// step from the rational parametrisation (t = tan of half the step).
Signal portableHummedInput(int blocks, double t = 0.00855, int top = 3) {
    Signal s(std::size_t(blocks) * kBlockSamples);
    const double c = (1.0 - t * t) / (1.0 + t * t);
    const double sn = 2.0 * t / (1.0 + t * t);
    double re = 1.0, im = 0.0;
    std::uint32_t noise = 2024;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double nextRe = re * c - im * sn;
        im = re * sn + im * c;
        re = nextRe;
        // Fundamental and a few harmonics from the phasor's powers.
        const double re2 = re * re - im * im, im2 = 2.0 * re * im;
        const double im3 = re2 * im + im2 * re;
        noise = noise * 1664525u + 1013904223u;
        const double hiss = double(noise >> 16) - 32768.0;
        double buzz = 0.0;  // harmonics 4 to `top`, falling, for a buzz of many
        double powerRe = re2 * re - im2 * im, powerIm = im3;
        for (int h = 4; h <= top; ++h) {
            const double nextPowerRe = powerRe * re - powerIm * im;
            powerIm = powerRe * im + powerIm * re;
            powerRe = nextPowerRe;
            buzz += 4000.0 / double(h) * powerIm;
        }
        s[i] = static_cast<Sample>(6000.0 * im + 2000.0 * im2 + 1500.0 * im3 + buzz + 0.05 * hiss);
    }
    return s;
}

std::uint64_t fnv1a(const Signal& s) {
    std::uint64_t hash = 1469598103934665603ull;
    for (const Sample v : s) {
        const auto u = static_cast<std::uint16_t>(v);
        for (const std::uint8_t byte : {std::uint8_t(u & 0xff), std::uint8_t(u >> 8)}) {
            hash = (hash ^ byte) * 1099511628211ull;
        }
    }
    return hash;
}

// The same input gives the same output on every build: Linux and the Windows
// build under Wine run this same check against one checksum.
TEST(TrackingCancellerArithmetic, TheOutputIsTheSameOnEveryBuild) {
    const Signal input = portableHummedInput(250);
    EXPECT_EQ(fnv1a(cancelled<TrackingCanceller>(input, 60)), 7014747221722833642ull);
    EXPECT_EQ(fnv1a(cancelled<TrackingCanceller>(input, 50, feedbackFromPosition(90))),
              1560567071218329466ull);
    // The finder and the second series on a 75.0 Hz buzz of 20 harmonics.
    const Signal buzz = portableHummedInput(250, 0.0106855, 20);
    const FoundBuzz found = findOtherBuzz(buzz.data(), buzz.size(), kSampleRate, 60.0);
    EXPECT_EQ(found.fundamental, 74.996);
    TrackingCanceller other;
    ASSERT_EQ(other.configureBuzz(kSampleRate, 75.02), 0);
    EXPECT_EQ(fnv1a(inBlocks(other, buzz)), 14134122896193066785ull);
}

// The tracking windows count samples from configure, not calls: cutting the
// stream into calls of any length, 0 included, changes nothing.
TEST(TrackingCancellerArithmetic, CallsOfAnyLengthGiveTheOutputOfOne) {
    const Signal input = portableHummedInput(100);
    TrackingCanceller whole, cut;
    ASSERT_EQ(whole.configure(kSampleRate, 60), 0);
    ASSERT_EQ(cut.configure(kSampleRate, 60), 0);
    Signal expected(input.size()), output(input.size(), Sample{12345});
    whole.process(input.data(), expected.data(), int(input.size()), kDefaultFeedback, 1.0f);
    std::mt19937 random(5);
    for (std::size_t done = 0, call = 0; done < input.size(); ++call) {
        const auto n =
            std::min<std::size_t>(call % 4 == 0 ? 0 : random() % 2000, input.size() - done);
        cut.process(input.data() + done, output.data() + done, int(n), kDefaultFeedback, 1.0f);
        done += n;
    }
    EXPECT_EQ(output, expected);
    EXPECT_EQ(cut.trackedFrequency(), whole.trackedFrequency());
}

// Rejected arguments change nothing; the output stays within +-32000 at any
// gain; switching in the live chain restarts the canceller taken up.
TEST(TrackingCancellerConfigure, RejectsWhatTheStandardOneRejects) {
    TrackingCanceller c;
    for (const auto& [rate, hum] : std::vector<std::pair<double, double>>{{7999.999, 60},
                                                                          {48000.001, 50},
                                                                          {22050, 49.999},
                                                                          {22050, 60.001},
                                                                          {NAN, 60},
                                                                          {22050, NAN}}) {
        EXPECT_EQ(c.configure(rate, hum), 1);
    }
    EXPECT_EQ(c.trackedFrequency(), 0.0);
    EXPECT_EQ(c.configure(8000, 60), 0);
    EXPECT_EQ(c.configure(48000, 50), 0);
    EXPECT_EQ(c.trackedFrequency(), 50.0);
    const Signal loud = humWithNoise(2, 50, 30000, 3000, 9);
    Signal out(loud.size());
    ASSERT_EQ(c.configure(kSampleRate, 50), 0);
    c.process(loud.data(), out.data(), int(out.size()), 1.0f, 31.622776f);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32000);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32000);
}

TEST(TrackingCancellerChoice, TheChainRunsTheChosenCancellerFromAFreshStart) {
    const Signal input = portableHummedInput(60);
    SignalChainParts parts;
    fillGainTable(parts.gains);
    parts.selectMode(ProcessingMode::HumNull60);
    Signal out(input.size());
    auto run = [&](std::size_t fromBlock, std::size_t toBlock) {
        for (std::size_t b = fromBlock; b < toBlock; ++b) {
            processBlock(input.data() + b * kBlockSamples, out.data() + b * kBlockSamples,
                         parts.chain);
        }
    };
    run(0, 20);
    EXPECT_EQ(
        cancelled<HumCanceller>(Signal(input.begin(), input.begin() + 20 * kBlockSamples), 60),
        Signal(out.begin(), out.begin() + 20 * kBlockSamples))
        << "the standard canceller unless another is chosen";
    parts.settings.setCanceller(CancellerChoice::Tracking);
    run(20, 60);
    EXPECT_EQ(
        cancelled<TrackingCanceller>(Signal(input.begin() + 20 * kBlockSamples, input.end()), 60),
        Signal(out.begin() + 20 * kBlockSamples, out.end()))
        << "taken up with a fresh start";
}

}  // namespace
}  // namespace brimvale
