// Compares the standard hum canceller, the tracking canceller and a notch
// chain on hummed material synthesized from fixed seeds: how much of the hum
// each removes (over all harmonics, above 1 kHz, at harmonics 1 to 5), the
// signal-to-distortion ratio of the programme, and the time per 40 ms block.
//
//   brimvale-canceller-comparison [--quick]   (--quick: 12 s of each material)
//
// Everything is measured from the fifth second on: the learning time is left
// out, and whatever a canceller has not learnt by then counts against it.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "comparison_material.h"
#include "dsp/block_processor.h"
#include "dsp/gain_table.h"
#include "dsp/hum_canceller.h"
#include "dsp/tracking_canceller.h"
#include "hum_measures.h"
#include "notch_chain.h"

namespace brimvale::comparison {
namespace {

constexpr double kMeasureFrom = 5.0;   // seconds
constexpr int kFeedbackPosition = 50;  // the panel's starting position

struct Run {
    std::vector<Sample> output;
    double microsecondsPerBlock = 0.0;
};

// Runs the material through `block` (input, output, count) in 40 ms blocks.
template <typename Block>
Run inBlocks(const std::vector<Sample>& input, Block&& block) {
    Run run{std::vector<Sample>(input.size()), 0.0};
    using Clock = std::chrono::steady_clock;
    const auto began = Clock::now();
    int blocks = 0;
    for (std::size_t b = 0; b < input.size(); b += kBlockSamples, ++blocks) {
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
    auto canceller = std::make_unique<Canceller>();
    canceller->configure(kSampleRate, m.recipe.hum.nominal);
    const float feedback = feedbackFromPosition(kFeedbackPosition);
    return inBlocks(m.input, [&](const Sample* in, Sample* out, int n) {
        canceller->process(in, out, n, feedback, 1.0f);
    });
}

Run notches(const HummedMaterial& m, NotchChainShape shape) {
    NotchChain chain(kSampleRate, m.recipe.hum.nominal, shape);
    return inBlocks(m.input,
                    [&](const Sample* in, Sample* out, int n) { chain.process(in, out, n); });
}

std::vector<MaterialRecipe> materials(double seconds) {
    auto radio = [seconds](double nominal, double db, double drift, std::uint32_t seed) {
        MaterialRecipe s;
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
        s.name = std::string(what) + ", " + std::to_string(int(nominal)) + " Hz hum -6 dB";
        s.programme = p;
        s.hum.nominal = nominal;
        s.hum.drift = 0.02;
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
    };
}

void printRow(const char* who, const HumMeasures& h, double us) {
    // A hum with no harmonic above 1 kHz has nothing to remove there.
    char above1k[16] = "     -";
    if (!std::isnan(h.removedAbove1kDb)) {
        std::snprintf(above1k, sizeof above1k, "%6.1f", h.removedAbove1kDb);
    }
    std::printf("  %-22s %6.1f %s  %5.1f %5.1f %5.1f %5.1f %5.1f  %6.1f %8.1f\n", who,
                h.removedAllDb, above1k, h.removedHarmonicDb[0], h.removedHarmonicDb[1],
                h.removedHarmonicDb[2], h.removedHarmonicDb[3], h.removedHarmonicDb[4], h.sdrDb,
                us);
}

}  // namespace
}  // namespace brimvale::comparison

int main(int argc, char** argv) {
    using namespace brimvale::comparison;
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const std::vector<NotchChainShape> shapes = {
        {5, 10}, {20, 30}, {120, 30}, {20, 100}, {120, 100}};
    std::printf(
        "removed hum in dB (all harmonics, above 1 kHz, harmonics 1-5), SDR in dB,\n"
        "time per 40 ms block in microseconds; from second %.0f on\n",
        kMeasureFrom);
    for (const MaterialRecipe& recipe : materials(quick ? 12.0 : 20.0)) {
        const HummedMaterial m = synthesize(recipe);
        std::printf("\n%s\n  %-22s %6s %6s  %5s %5s %5s %5s %5s  %6s %8s\n", recipe.name.c_str(),
                    "", "all", ">1k", "h1", "h2", "h3", "h4", "h5", "SDR", "us/block");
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
            if (bestName.empty() || h.sdrDb > best.sdrDb) {
                best = h;
                bestUs = n.microsecondsPerBlock;
                bestName = "notches " + std::to_string(shape.harmonics) + " x Q" +
                           std::to_string(int(shape.q));
            }
        }
        printRow(bestName.c_str(), best, bestUs);
    }
    return 0;
}
