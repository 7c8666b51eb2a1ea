// The signal processing against reference vectors computed by an independent
// implementation of the same arithmetic (tests/data/reference-vectors, see its
// README). Every output must match byte for byte with the canceller's
// stability guard off, and with it on wherever the guard stays still.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/block_processor.h"
#include "dsp/gain_table.h"
#include "dsp/hum_canceller.h"

namespace brimvale {
namespace {

// Replays recorded inputs through the processing code and compares the result with stored outputs,
// gains and configuration values read from one directory. The manifest reader turns each row into
// a case, and runCase plays that case either straight through a canceller or, for modes without
// hum cancelling, through the block chain. Both replay tests repeat their cases for each kernel
// the processor supports and differ in whether the guard is on. The last two tests need no audio:
// they check the gain table and the values derived by configure against text files.
const std::string kVectors = BRIMVALE_REFERENCE_VECTORS;

// A file that cannot be opened records a failure but does not stop the test; the caller then gets
// an empty vector.
std::vector<char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<Sample> readSamples(const std::string& path) {
    const auto bytes = readBytes(path);
    // Integer division drops an odd trailing byte: 5 bytes give 2 samples, and the copy below
    // takes 4 bytes.
    std::vector<Sample> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);  // little-endian host
    return samples;
}

struct VectorCase {
    std::string input;
    int mode;
    int feedback;
    int volume;
    // Lengths of successive process calls, reused from the start when the input outlasts them.
    // Only the hum modes use them, and at least one must be positive for the replay to advance.
    std::vector<int> chunks;
    std::string output;
};

std::vector<VectorCase> readManifest() {
    std::ifstream in(kVectors + "/MANIFEST.tsv");
    std::vector<VectorCase> cases;
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream row(line);
        VectorCase c;
        std::string chunks;
        // Extraction splits on any whitespace, so no column may be empty or contain a space.
        row >> c.input >> c.mode >> c.feedback >> c.volume >> chunks >> c.output;
        std::istringstream list(chunks);
        for (std::string n; std::getline(list, n, ',');) c.chunks.push_back(std::stoi(n));
        cases.push_back(c);
    }
    return cases;
}

struct CaseResult {
    std::vector<Sample> output;
    // Stays 0 for modes that bypass the direct canceller path, which is what the guard test
    // expects of them.
    std::uint64_t guardActions = 0;
};

CaseResult runCase(const VectorCase& c, const std::vector<Sample>& input, CancelKernel kernel,
                   bool guard) {
    GainTable gains{};
    fillGainTable(gains);
    const auto mode = static_cast<ProcessingMode>(c.mode);
    CaseResult result;
    std::vector<Sample>& output = result.output;
    if (isHumMode(mode)) {
        HumCanceller canceller;
        EXPECT_TRUE(canceller.useKernel(kernel));
        canceller.setGuardEnabled(guard);
        EXPECT_EQ(canceller.configure(22050.0, humFrequencyOf(mode)), 0);
        output.resize(input.size());
        std::size_t done = 0;
        for (std::size_t call = 0; done < input.size(); ++call) {
            // With chunks 500,300 and 1000 input samples, the calls take 500, 300 and then 200,
            // the third being cut from 500 so that it stops at the end of the input.
            std::size_t n = std::size_t(c.chunks[call % c.chunks.size()]);
            if (done + n > input.size()) n = input.size() - done;
            canceller.process(input.data() + done, output.data() + done, int(n),
                              feedbackFromPosition(c.feedback), gains[std::size_t(c.volume)]);
            done += n;
        }
        result.guardActions = canceller.guard().actions();
        return result;
    }
    AtomicSliderPositions sliders(c.volume, c.feedback);
    LiveSettings settings(sliders);
    settings.setMode(mode);
    HumCanceller canceller;
    HumRetuneRequest retune;
    const SignalChain chain{settings, gains, canceller, retune};
    // Only whole blocks are processed, so a partial block at the end yields no output and the
    // expected file must be that much shorter.
    const std::size_t blocks = input.size() / kBlockSamples;
    output.resize(blocks * kBlockSamples);
    for (std::size_t b = 0; b < blocks; ++b) {
        processBlock(input.data() + b * kBlockSamples, output.data() + b * kBlockSamples, chain);
    }
    return result;
}

// Where the literal recursion runs away within the vector, so the guard acts:
// the 60 Hz and 50 Hz hum at Feedback 100, and 60 Hz hum in the 50 Hz mode.
bool runsAway(const VectorCase& c) {
    // Matches by substring, so a directory or extension around the name in the manifest does not
    // matter.
    for (const char* name : {"hum60-m3-f100-v0", "hum60-m3-f100-v100", "hum50-m4-f100-v0",
                             "hum50-m4-f100-v100", "hum60-m4-f50-v0"}) {
        if (c.output.find(name) != std::string::npos) return true;
    }
    return false;
}

// Returns the index of the first mismatch, or the shorter length if there is none: {1,2,3} against
// {1,2} gives 2. A result equal to one size therefore proves equality only when the sizes agree.
std::size_t firstDifference(const std::vector<Sample>& a, const std::vector<Sample>& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

// On every canceller kernel this processor can run: the literal arithmetic,
// with the guard off, gives every output.
TEST(ReferenceVectors, EveryOutputMatchesByteForByte) {
    const auto cases = readManifest();
    // Without this, an unreadable or empty manifest would run no cases and pass.
    ASSERT_FALSE(cases.empty());
    for (const auto kernel : {CancelKernel::Portable, CancelKernel::Fused}) {
        if (!HumCanceller::kernelSupported(kernel)) continue;
        SCOPED_TRACE(kernel == CancelKernel::Fused ? "fused kernel" : "portable kernel");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.output);
            const auto input = readSamples(kVectors + "/" + c.input);
            const auto expected = readSamples(kVectors + "/" + c.output);
            const auto actual = runCase(c, input, kernel, false).output;
            // Must come before the comparison below, which cannot tell a matching prefix from a
            // full match.
            ASSERT_EQ(actual.size(), expected.size());
            EXPECT_EQ(firstDifference(actual, expected), actual.size()) << "first difference";
        }
    }
}

// With the guard on, as the program runs: it stays still on every vector but
// those that run away, and so leaves their outputs exactly as they are.
TEST(ReferenceVectors, TheGuardActsOnlyWhereTheRecursionRunsAway) {
    const auto cases = readManifest();
    for (const auto kernel : {CancelKernel::Portable, CancelKernel::Fused}) {
        if (!HumCanceller::kernelSupported(kernel)) continue;
        SCOPED_TRACE(kernel == CancelKernel::Fused ? "fused kernel" : "portable kernel");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.output);
            const auto input = readSamples(kVectors + "/" + c.input);
            const auto expected = readSamples(kVectors + "/" + c.output);
            const auto guarded = runCase(c, input, kernel, true);
            if (runsAway(c)) {
                EXPECT_GT(guarded.guardActions, 0u);
                // The guard has to change the sound as well as count an action, so the output must
                // leave the literal reference before its end.
                EXPECT_LT(firstDifference(guarded.output, expected), expected.size());
            } else {
                EXPECT_EQ(guarded.guardActions, 0u);
                EXPECT_EQ(firstDifference(guarded.output, expected), expected.size())
                    << "first difference";
            }
        }
    }
}

TEST(ReferenceVectors, GainTableBitPatterns) {
    GainTable gains{};
    fillGainTable(gains);
    std::ifstream in(kVectors + "/gaintable.txt");
    int rows = 0;
    for (int j; in >> j;) {
        std::string bits, value;
        in >> bits >> value;
        std::uint32_t actual;
        // Copies the float's bits so the comparison is exact, with no tolerance for a last-bit
        // rounding difference.
        std::memcpy(&actual, &gains[std::size_t(j)], 4);
        EXPECT_EQ(actual, std::stoul(bits, nullptr, 16)) << "entry " << j;
        ++rows;
    }
    // One row for each position from 0 to 100; a missing or truncated file fails here, since the
    // loop simply ends early.
    EXPECT_EQ(rows, 101);
}

TEST(ReferenceVectors, ConfigureDerivedValues) {
    std::ifstream in(kVectors + "/configure.txt");
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream row(line);
        // Kept as text so that a failure message shows the row's numbers as the file writes them.
        std::string rate, hum;
        row >> rate >> hum;
        std::string rest;
        std::getline(row, rest);
        // A new canceller for each row keeps one configuration from affecting the next.
        HumCanceller canceller;
        const int result = canceller.configure(std::stod(rate), std::stod(hum));
        std::ostringstream got;
        // The text has to reproduce the file's field names, order and single spaces, because whole
        // strings are compared.
        got << "result=" << result << " period=" << canceller.period()
            << " halfWidth=" << canceller.halfWidth() << " lineLength=" << canceller.lineLength()
            << " tapCount=" << canceller.tapCount();
        EXPECT_EQ(got.str(), rest.substr(rest.find_first_not_of(" \t")))
            << "for " << rate << " " << hum;
        ++rows;
    }
    EXPECT_GT(rows, 0);
}

}  // namespace
}  // namespace brimvale
