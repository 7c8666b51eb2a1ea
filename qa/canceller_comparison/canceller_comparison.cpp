// Compares the standard hum canceller, the tracking canceller and a notch
// chain on hummed material synthesized from fixed seeds: how much of the hum
// each removes (over all harmonics; above 1 kHz, read at each harmonic and
// over the whole band; at harmonics 1 to 5), the signal-to-distortion ratio
// of the programme, and the time per 40 ms block.
//
//   brimvale-canceller-comparison [--quick]   (--quick: 12 s of each material)
//
// Everything is measured from the fifth second on: the learning time is left
// out, and whatever a canceller has not learnt by then counts against it. The
// last table measures natural radio again once the tracking canceller's
// picture has reached its full length (40 s, from second 20; --quick: 30 s).

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "added_sounds.h"
#include "comparison_material.h"
#include "dsp/block_processor.h"
#include "dsp/buzz_finder.h"
#include "dsp/gain_table.h"
#include "dsp/hum_canceller.h"
#include "dsp/tracking_canceller.h"
#include "hum_measures.h"
#include "ideal_notch.h"
#include "notch_chain.h"

namespace brimvale::comparison {
namespace {

// Long enough that what remains counts: a 12 s material leaves 7 s to measure, a 20 s one 15 s.
// aSecondBuzz searches for its buzz in the same stretch but spells the 5 s out itself, so the two
// must be changed together.
constexpr double kMeasureFrom = 5.0;   // seconds
constexpr int kFeedbackPosition = 50;  // the panel's starting position

// One pass over one material: output has as many samples as the input, so the measures can set the
// two side by side, and the time is a mean over the blocks.
struct Run {
    std::vector<Sample> output;
    double microsecondsPerBlock = 0.0;
};

// Runs the material through `block` (input, output, count) in 40 ms blocks.
template <typename Block>
Run inBlocks(const std::vector<Sample>& input, Block&& block) {
    // The output is sized before the loop because the blocks write into it through raw pointers.
    Run run{std::vector<Sample>(input.size()), 0.0};
    using Clock = std::chrono::steady_clock;
    // The clock runs around the whole loop. The callers build and configure their cancellers
    // before calling, so that setup is not in the figure.
    const auto began = Clock::now();
    int blocks = 0;
    for (std::size_t b = 0; b < input.size(); b += kBlockSamples, ++blocks) {
        // The last block may be shorter than the rest; it still counts as one block in the mean.
        // The material must not be empty, or the mean would divide by zero blocks.
        const int n = int(std::min<std::size_t>(kBlockSamples, input.size() - b));
        block(input.data() + b, run.output.data() + b, n);
    }
    const std::chrono::duration<double, std::micro> took = Clock::now() - began;
    run.microsecondsPerBlock = took.count() / blocks;
    return run;
}

// HumCanceller or TrackingCanceller at the panel's starting positions.
template <typename Canceller>
Run cancelled(const HummedMaterial& m) {
    // A fresh canceller for each call, so nothing learnt from one material helps with the next.
    auto canceller = std::make_unique<Canceller>();
    // The canceller is told the nominal frequency, not the drift put into the material; following
    // the drift is its own task.
    canceller->configure(kSampleRate, m.recipe.hum.nominal);
    const float feedback = feedbackFromPosition(kFeedbackPosition);
    return inBlocks(m.input, [&](const Sample* in, Sample* out, int n) {
        canceller->process(in, out, n, feedback, 1.0f);
    });
}

// The counterpart of cancelled for the notch chain: it goes through the same inBlocks, so the
// times compare, and the chain's state lasts for this one call.
Run notches(const HummedMaterial& m, NotchChainShape shape) {
    NotchChain chain(kSampleRate, m.recipe.hum.nominal, shape);
    return inBlocks(m.input,
                    [&](const Sample* in, Sample* out, int n) { chain.process(in, out, n); });
}

// The order here is the order of the printed tables. Each recipe has its own seed; the three 50 Hz
// music recipes differ in nothing else and print under the same name.
std::vector<MaterialRecipe> materials(double seconds) {
    auto radio = [seconds](double nominal, double db, double drift, std::uint32_t seed) {
        MaterialRecipe s;
        // The sign is added by hand for zero and above, as to_string writes a minus but no plus:
        // 20 gives "+20", 0 gives "+0". The drift text is fixed, so it fits the 0.1 Hz recipe and
        // must change if another drift above 0.05 is added.
        s.name = "natural radio, " + std::to_string(int(nominal)) + " Hz buzz " +
                 (db >= 0 ? "+" : "") + std::to_string(int(db)) + " dB" +
                 (drift > 0.05 ? ", drift 0.1 Hz" : "");
        s.programme = Programme::NaturalRadio;
        s.hum.nominal = nominal;
        s.hum.drift = drift;
        s.humOverProgrammeDb = db;
        s.seconds = seconds;
        s.seed = seed;
        return s;
    };
    auto field = [seconds](Programme p, const char* what, double nominal, std::uint32_t seed) {
        MaterialRecipe s;
        // The -6 dB in the name is plain text; keep it in step with humOverProgrammeDb below.
        s.name = std::string(what) + ", " + std::to_string(int(nominal)) + " Hz hum -6 dB";
        s.programme = p;
        s.hum.nominal = nominal;
        s.hum.drift = 0.02;
        // At 60 Hz this reaches 1200 Hz, but at 50 Hz just 1000 Hz, so the 50 Hz speech and music
        // have no harmonic above 1 kHz: the case printRow shows as dashes.
        s.hum.topFrequency = 20 * nominal;  // a ground loop's hum: twenty harmonics
        s.hum.slope = 1.0;
        s.humOverProgrammeDb = -6.0;
        s.seconds = seconds;
        s.seed = seed;
        return s;
    };
    return {
        radio(60, 20, 0.03, 1),
        radio(60, 10, 0.03, 2),
        radio(60, 0, 0.03, 3),
        radio(50, 20, 0.03, 4),
        radio(50, 0, 0.03, 5),
        radio(60, 20, 0.1, 6),
        field(Programme::Speech, "speech", 60, 7),
        field(Programme::Speech, "speech", 50, 8),
        field(Programme::Music, "music", 60, 9),
        field(Programme::Music, "music", 50, 10),
        field(Programme::Music, "music", 50, 13),
        field(Programme::Music, "music", 50, 14),
    };
}

void printRow(const char* who, const HumMeasures& h, double us) {
    // A hum with no harmonic above 1 kHz has nothing to remove there.
    char above1k[16] = "     -";
    // Both dashes are six characters wide, like the numbers they stand in for, so the columns stay
    // aligned. The harmonics' figure alone decides for both columns.
    char band[16] = "     -";
    if (!std::isnan(h.removedAbove1kDb)) {
        std::snprintf(above1k, sizeof above1k, "%6.1f", h.removedAbove1kDb);
        std::snprintf(band, sizeof band, "%6.1f", h.bandAbove1kDb);
    }
    // The widths must match the headings printed in main and settledNaturalRadio. The name column
    // holds 22 characters, which "ideal notches +-0.1 Hz" fills exactly; a longer name would push
    // its row to the right.
    std::printf("  %-22s %6.1f %s %s  %5.1f %5.1f %5.1f %5.1f %5.1f  %6.1f %8.1f\n", who,
                h.removedAllDb, above1k, band, h.removedHarmonicDb[0], h.removedHarmonicDb[1],
                h.removedHarmonicDb[2], h.removedHarmonicDb[3], h.removedHarmonicDb[4], h.sdrDb,
                us);
}

// Natural radio once the tracking canceller has settled (its picture reaches
// its full memory by second 18 at the starting Feedback): 40 s, measured from
// second 20 on, against the ideal notches.
void settledNaturalRadio(bool quick) {
    // Measuring from second 20 leaves 20 s of the full material and 10 s of the quick one.
    const double seconds = quick ? 30.0 : 40.0;
    constexpr double kSettledFrom = 20.0;
    std::printf(
        "\nNatural radio, settled: %.0f s, from second %.0f on\n  %-22s %6s %6s %6s  "
        "%5s %5s %5s %5s %5s  %6s %8s\n",
        seconds, kSettledFrom, "", "all", ">1k", "band", "h1", "h2", "h3", "h4", "h5", "SDR",
        "us/block");
    for (const MaterialRecipe& recipe : materials(seconds)) {
        // Skipped before the synthesis, so the speech and music recipes cost no time here.
        if (recipe.programme != Programme::NaturalRadio) continue;
        const HummedMaterial m = synthesize(recipe);
        std::printf("%s\n", recipe.name.c_str());
        const Run t = cancelled<brimvale::TrackingCanceller>(m);
        printRow("tracking", measure(m, t.output, kSettledFrom), t.microsecondsPerBlock);
        printRow("ideal notches +-0.1 Hz", measure(m, idealNotches(m, 0.1), kSettledFrom), 0.0);
    }
}

// Unlike the lambda of the same name in materials, this leaves the name empty and the drift at its
// default; the callers print their own titles.
MaterialRecipe radio(double nominal, double db, double seconds, std::uint32_t seed) {
    MaterialRecipe s;
    s.programme = Programme::NaturalRadio;
    s.hum.nominal = nominal;
    s.humOverProgrammeDb = db;
    s.seconds = seconds;
    s.seed = seed;
    return s;
}

// Steady tones louder than the buzz, between its harmonics: what is left of
// the buzz above 1 kHz, and how much each tone lost.
void tonesOverTheBuzz(double seconds, const std::vector<NotchChainShape>& shapes) {
    struct Case {
        const char* name;
        double nominal;
        std::vector<AddedTone> tones;
    };
    // Each tone lies off the harmonics: 2383.6 Hz falls between 2340 and 2400 at 60 Hz, and 110 Hz
    // is 10 Hz below the second harmonic. The closest is 1915 Hz, 5 Hz under the 32nd harmonic at
    // 1920.
    const std::vector<Case> cases = {
        {"tone 2383.6 Hz +20 dB over a 60 Hz buzz", 60, {{2383.6, 20}}},
        {"tone 110 Hz +20 dB over a 60 Hz buzz", 60, {{110, 20}}},
        {"tone 1930 Hz +20 dB over a 50 Hz buzz", 50, {{1930, 20}}},
        {"tones 1915, 2383.6, 3317 Hz +14 dB over 60 Hz",
         60,
         {{1915, 14}, {2383.6, 14}, {3317, 14}}},
        {"tones 2383.6, 2817, 3391 Hz +10 dB over 50 Hz",
         50,
         {{2383.6, 10}, {2817, 10}, {3391, 10}}},
    };
    std::printf(
        "\nTones over a natural-radio buzz (+20 dB over the programme): buzz removed above "
        "1 kHz, each tone's change, from second %.0f on\n",
        kMeasureFrom);
    for (const Case& c : cases) {
        const HummedMaterial m = withTones(
            synthesize(radio(c.nominal, 20, seconds, c.nominal == 60 ? 1u : 4u)), c.tones, 0.1);
        std::printf("%s\n", c.name);
        // The tones are compared between the input that already holds them and the output, and
        // printed with their sign, in the order of the case's list.
        auto row = [&](const char* who, const Run& r) {
            std::printf("  %-22s buzz >1k %5.1f dB  tones", who,
                        measure(m, r.output, kMeasureFrom).removedAbove1kDb);
            for (const AddedTone& t : c.tones) {
                std::printf(" %+6.2f", toneChangeDb(m.input, r.output, t.frequency, kMeasureFrom));
            }
            std::printf(" dB\n");
        };
        row("standard", cancelled<brimvale::HumCanceller>(m));
        row("tracking", cancelled<brimvale::TrackingCanceller>(m));
        Run best;
        // Lower than any real ratio, so the first shape is taken whatever it scores. The choice
        // goes by SDR, not by the buzz removed. At least one shape is needed, or the row below
        // would measure an empty output.
        double bestSdr = -1e9;
        for (const NotchChainShape& shape : shapes) {
            Run n = notches(m, shape);
            const double sdr = measure(m, n.output, kMeasureFrom).sdrDb;
            if (sdr > bestSdr) {
                bestSdr = sdr;
                // The whole output is kept, not just its measures as in main, because row still
                // has to read the tones from it. Moving it avoids copying the samples.
                best = std::move(n);
            }
        }
        row("best notch chain", best);
    }
}

// The first seconds of a buzz 20 dB over a faint floor: how much is off.
void theFirstSecond() {
    std::printf(
        "\nThe first seconds (natural radio, buzz +20 dB): removed over all harmonics in "
        "0-0.2 s, 0.5-1 s, 1-2 s, 2-3 s\n");
    for (const double nominal : {60.0, 50.0}) {
        // Four seconds cover the last window, which ends at second 3. The learning time that the
        // other tables leave out is the very thing measured here.
        const HummedMaterial m = synthesize(radio(nominal, 20, 4.0, nominal == 60 ? 1u : 4u));
        std::printf("%.0f Hz buzz\n", nominal);
        auto row = [&](const char* who, const Run& r) {
            std::printf("  %-22s %5.1f %5.1f %5.1f %5.1f dB\n", who,
                        measureBetween(m, r.output, 0.0, 0.2).removedAllDb,
                        measureBetween(m, r.output, 0.5, 1.0).removedAllDb,
                        measureBetween(m, r.output, 1.0, 2.0).removedAllDb,
                        measureBetween(m, r.output, 2.0, 3.0).removedAllDb);
        };
        row("standard", cancelled<brimvale::HumCanceller>(m));
        row("tracking", cancelled<brimvale::TrackingCanceller>(m));
    }
}

// The second series: first the mains canceller alone, then with the second
// buzz found in the first 5 s, run before either mains canceller.
template <typename Mains>
Run withOtherBuzz(const HummedMaterial& m, double other) {
    // The names follow the buzzes, not the order of work: second takes the other buzz and runs
    // first, and first then takes the mains out of what is left.
    auto second = std::make_unique<brimvale::TrackingCanceller>();
    auto first = std::make_unique<Mains>();
    second->configureBuzz(kSampleRate, other);
    first->configure(kSampleRate, m.recipe.hum.nominal);
    const float feedback = feedbackFromPosition(kFeedbackPosition);
    // Holds one block between the two cancellers and is reused for each. inBlocks hands over at
    // most kBlockSamples at a time, so it cannot overflow. The time per block covers both
    // cancellers.
    std::vector<Sample> middle(kBlockSamples);
    return inBlocks(m.input, [&](const Sample* in, Sample* out, int n) {
        second->process(in, middle.data(), n, feedback, 1.0f);
        first->process(middle.data(), out, n, feedback, 1.0f);
    });
}

void aSecondBuzz(double seconds) {
    struct Case {
        const char* name;
        double mains;
        HumShape buzz;
    };
    // Some harmonics coincide with the mains': 4 x 75 and 5 x 60 are both 300 Hz, 5 x 70 and 7 x
    // 50 both 350 Hz. 216.5 Hz meets none exactly below its 8 kHz top, though its third, 649.5 Hz,
    // comes within half a hertz of 650.
    const std::vector<Case> cases = {
        {"75 Hz display buzz to 3 kHz beside a 60 Hz buzz", 60,
         HumShape{75.0, 0.05, 17.0, 3000.0, 0.5}},
        {"70 Hz monitor buzz beside a 50 Hz buzz", 50, HumShape{70.0, 0.05, 17.0, 6000.0, 0.7}},
        {"216.5 Hz supply buzz to 8 kHz beside a 50 Hz buzz", 50,
         HumShape{216.5, 0.1, 17.0, 8000.0, 0.5}},
    };
    std::printf(
        "\nA second buzz, 10 dB over natural radio under a mains buzz 10 dB over it: the "
        "fundamental found in the first 5 s; second buzz removed over all its harmonics "
        "(away from the mains'), mains buzz above 1 kHz, SDR, from second %.0f on\n",
        kMeasureFrom);
    for (const Case& c : cases) {
        const SecondBuzz s =
            withSecondBuzz(synthesize(radio(c.mains, 10, seconds, 30u)), c.buzz, 10.0, 31u);
        // The search reads the untreated input, before any canceller has run, and needs at least 5
        // s of material.
        const brimvale::FoundBuzz found = brimvale::findOtherBuzz(
            s.withBuzz.input.data(), std::size_t(5 * kSampleRate), kSampleRate, c.mains);
        std::printf("%s: found %.3f Hz\n", c.name, found.fundamental);
        // A fundamental of zero means nothing was found. The true one is used then, so the second
        // series rows still show what the cancelling can do; the "found 0.000 Hz" printed above
        // tells the two cases apart.
        const double other = found.fundamental > 0.0 ? found.fundamental : c.buzz.nominal;
        auto row = [&](const char* who, const Run& r) {
            // One output is measured against two references: s.buzz for the second buzz,
            // s.withBuzz for the mains buzz and the SDR.
            std::printf("  %-28s second %5.1f  mains >1k %5.1f  SDR %5.1f dB %8.1f us/block\n", who,
                        measure(s.buzz, r.output, kMeasureFrom).removedAllDb,
                        measure(s.withBuzz, r.output, kMeasureFrom).removedAbove1kDb,
                        measure(s.withBuzz, r.output, kMeasureFrom).sdrDb, r.microsecondsPerBlock);
        };
        // The mains cancellers alone come first, as the baseline for the two second series rows.
        row("standard", cancelled<brimvale::HumCanceller>(s.withBuzz));
        row("tracking", cancelled<brimvale::TrackingCanceller>(s.withBuzz));
        row("second series + standard", withOtherBuzz<brimvale::HumCanceller>(s.withBuzz, other));
        row("second series + tracking",
            withOtherBuzz<brimvale::TrackingCanceller>(s.withBuzz, other));
    }
}

}  // namespace
}  // namespace brimvale::comparison

int main(int argc, char** argv) {
    using namespace brimvale::comparison;
    // Only the first argument is looked at; anything other than --quick is ignored and gives the
    // full run.
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    // Number of harmonics, then Q, as the row names show: {20, 30} prints as "notches 20 x Q30".
    const std::vector<NotchChainShape> shapes = {
        {5, 10}, {20, 30}, {120, 30}, {20, 100}, {120, 100}};
    std::printf(
        "removed hum in dB (all harmonics, above 1 kHz at the harmonics and over the band,\n"
        "harmonics 1-5), SDR in dB, "
        "time per 40 ms block in microseconds; from second %.0f on\n",
        kMeasureFrom);
    for (const MaterialRecipe& recipe : materials(quick ? 12.0 : 20.0)) {
        // Synthesized once per recipe, so every row of a table is measured on the same samples.
        const HummedMaterial m = synthesize(recipe);
        std::printf("\n%s\n  %-22s %6s %6s %6s  %5s %5s %5s %5s %5s  %6s %8s\n",
                    recipe.name.c_str(), "", "all", ">1k", "band", "h1", "h2", "h3", "h4", "h5",
                    "SDR", "us/block");
        const Run s = cancelled<brimvale::HumCanceller>(m);
        printRow("standard", measure(m, s.output, kMeasureFrom), s.microsecondsPerBlock);
        const Run t = cancelled<brimvale::TrackingCanceller>(m);
        printRow("tracking", measure(m, t.output, kMeasureFrom), t.microsecondsPerBlock);
        HumMeasures best;
        double bestUs = 0.0;
        std::string bestName;
        for (const NotchChainShape& shape : shapes) {
            const Run n = notches(m, shape);
            const HumMeasures h = measure(m, n.output, kMeasureFrom);
            // The empty name marks that no shape has been taken yet, so the first wins without a
            // comparison against unset measures. The best is picked anew for each material, with
            // its own time and name.
            if (bestName.empty() || h.sdrDb > best.sdrDb) {
                best = h;
                bestUs = n.microsecondsPerBlock;
                bestName = "notches " + std::to_string(shape.harmonics) + " x Q" +
                           std::to_string(int(shape.q));
            }
        }
        printRow(bestName.c_str(), best, bestUs);
        if (recipe.programme == Programme::NaturalRadio) {
            // The ideal notches do not go through inBlocks and are not timed; the 0.0 fills the
            // column.
            printRow("ideal notches +-0.1 Hz", measure(m, idealNotches(m, 0.1), kMeasureFrom), 0.0);
        }
    }
    tonesOverTheBuzz(quick ? 12.0 : 20.0, shapes);
    // Takes no length: its material is 4 s in either mode, so --quick does not shorten it.
    theFirstSecond();
    aSecondBuzz(quick ? 12.0 : 20.0);
    settledNaturalRadio(quick);
    return 0;
}
