// Command-line parsing of brimvale-process.

#include "process_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brimvale {
namespace {

// The views point at string literals, so the characters outlive both the argument vector and this
// call. Taking the vector by value lets a test write its command line as a braced list.
ParsedCommandLine parse(std::vector<std::string_view> args) {
    return parseProcessCommandLine(args);
}

// Each row spells out the values left at their defaults too: feedback 50, volume 0 and quiet
// false. A changed default therefore shows up in rows that never mention the option.
struct AcceptedCase {
    std::vector<std::string_view> args;
    ProcessingMode mode;
    int feedback;
    int volume;
    bool quiet;
};

TEST(ProcessOptions, AcceptedCommandLines) {
    // Between them the rows put options before, between and after the file names, and give values
    // both as a separate argument and after an equals sign. Feedback and volume are each tried at
    // a limit: 0 and 100 for feedback, 100 for volume, whose lower limit is its default.
    const std::vector<AcceptedCase> cases = {
        {{"in.flac", "out.wav", "--mode", "hum60"}, ProcessingMode::HumNull60, 50, 0, false},
        {{"--mode", "hum50", "in.flac", "out.wav"}, ProcessingMode::HumNull50, 50, 0, false},
        {{"in.flac", "--mode=straight", "out.wav"}, ProcessingMode::StraightThru, 50, 0, false},
        {{"in", "out", "--mode", "double", "--quiet"},
         ProcessingMode::DoubleFrequency,
         50,
         0,
         true},
        {{"in", "out", "--mode", "half", "-q"}, ProcessingMode::HalfFrequency, 50, 0, true},
        {{"in", "out", "--mode", "hum60", "--feedback", "0", "--volume", "100"},
         ProcessingMode::HumNull60,
         0,
         100,
         false},
        {{"in", "out", "--feedback=100", "--volume=7", "--mode=hum50"},
         ProcessingMode::HumNull50,
         100,
         7,
         false},
        // A later option wins, as usual.
        {{"in", "out", "--mode", "hum60", "--mode", "hum50"},
         ProcessingMode::HumNull50,
         50,
         0,
         false},
    };
    for (const auto& c : cases) {
        // The label reads the first two arguments without a check, so a row needs at least two.
        SCOPED_TRACE(std::string(c.args[0]) + " " + std::string(c.args[1]) + " ...");
        const auto parsed = parse(c.args);
        // The remaining fields mean something only after a successful parse, so a failure here
        // ends the test and prints the parser's own message.
        ASSERT_EQ(parsed.outcome, ParsedCommandLine::Outcome::Run) << parsed.error;
        EXPECT_EQ(parsed.options.mode, c.mode);
        EXPECT_EQ(parsed.options.feedbackPosition, c.feedback);
        EXPECT_EQ(parsed.options.volumePosition, c.volume);
        EXPECT_EQ(parsed.options.quiet, c.quiet);
    }
}

TEST(ProcessOptions, FileNamesKeepTheirOrderAndDoubleDashEndsOptions) {
    // Both names begin with a dash, and without the bare double dash they would be read as
    // options. The input is the first name and the output the second.
    const auto parsed = parse({"--mode", "hum60", "--", "-in.wav", "--out.wav"});
    ASSERT_EQ(parsed.outcome, ParsedCommandLine::Outcome::Run) << parsed.error;
    EXPECT_EQ(parsed.options.inputPath, "-in.wav");
    EXPECT_EQ(parsed.options.outputPath, "--out.wav");
}

TEST(ProcessOptions, ExactIsOffUnlessAsked) {
    EXPECT_FALSE(parse({"in", "out", "--mode", "hum60"}).options.exact);
    // The flag stands between the two file names to show that it takes no value. If it consumed
    // "out", one name would be left and the line would be rejected for lack of an output.
    const auto parsed = parse({"in", "--exact", "out", "--mode", "hum50"});
    ASSERT_EQ(parsed.outcome, ParsedCommandLine::Outcome::Run) << parsed.error;
    EXPECT_TRUE(parsed.options.exact);
}

TEST(ProcessOptions, CancellerIsTheStandardOneUnlessAsked) {
    EXPECT_EQ(parse({"in", "out", "--mode", "hum60"}).options.canceller, CancellerChoice::Standard);
    // "specified" and "standard" are two spellings of the same choice, and both may be combined
    // with --exact. Tracking may not, which the table of rejected lines covers. The temporary
    // vector lives until the loop ends, so binding references to its elements is sound.
    for (const auto& [args, expected] :
         std::vector<std::pair<std::vector<std::string_view>, CancellerChoice>>{
             {{"in", "out", "--mode", "hum60", "--canceller", "tracking"},
              CancellerChoice::Tracking},
             {{"--canceller=tracking", "in", "out", "--mode", "hum50"}, CancellerChoice::Tracking},
             {{"in", "out", "--canceller", "specified", "--mode", "hum60", "--exact"},
              CancellerChoice::Standard},
             {{"in", "out", "--canceller", "standard", "--mode", "hum60", "--exact"},
              CancellerChoice::Standard},
             {{"--canceller=standard", "in", "out", "--mode", "hum50"}, CancellerChoice::Standard},
         }) {
        const auto parsed = parse(args);
        ASSERT_EQ(parsed.outcome, ParsedCommandLine::Outcome::Run) << parsed.error;
        EXPECT_EQ(parsed.options.canceller, expected);
    }
}

TEST(ProcessOptions, OtherBuzzIsOffUnlessAsked) {
    EXPECT_EQ(parse({"in", "out", "--mode", "hum60"}).options.otherBuzz,
              ProcessOptions::OtherBuzz::Off);
    // The frequency is expected to be 0.0 unless the option gave a number, so Off and Auto differ
    // only in the enum value.
    struct Case {
        std::vector<std::string_view> args;
        ProcessOptions::OtherBuzz expected;
        double hz;
    };
    // 20 and 1000 are accepted because the range includes its ends; 19.9 and 1000.5 are among the
    // rejected lines below.
    for (const auto& c : std::vector<Case>{
             {{"in", "out", "--mode", "hum60", "--other-buzz", "auto"},
              ProcessOptions::OtherBuzz::Auto,
              0.0},
             {{"--other-buzz=75.02", "in", "out", "--mode", "hum50"},
              ProcessOptions::OtherBuzz::Given,
              75.02},
             {{"in", "out", "--mode", "hum50", "--other-buzz", "20"},
              ProcessOptions::OtherBuzz::Given,
              20.0},
             {{"in", "out", "--mode", "hum50", "--other-buzz", "1000"},
              ProcessOptions::OtherBuzz::Given,
              1000.0},
             {{"in", "out", "--other-buzz", "off", "--mode", "hum60"},
              ProcessOptions::OtherBuzz::Off,
              0.0},
         }) {
        const auto parsed = parse(c.args);
        ASSERT_EQ(parsed.outcome, ParsedCommandLine::Outcome::Run) << parsed.error;
        EXPECT_EQ(parsed.options.otherBuzz, c.expected);
        // Exact comparison works because the text "75.02" and the literal 75.02 round to the same
        // double. A value that passed through float on the way would not compare equal.
        EXPECT_EQ(parsed.options.otherBuzzHz, c.hz);
    }
}

TEST(ProcessOptions, HelpWinsOverEverythingElse) {
    // The last row has a bad mode ahead of --help and no output name. Help must still win, so a
    // fault found earlier in the line cannot settle the outcome before the rest has been looked
    // at.
    for (const auto& args : std::vector<std::vector<std::string_view>>{
             {"--help"}, {"-h"}, {"in", "--mode", "bogus", "--help"}}) {
        EXPECT_EQ(parse(args).outcome, ParsedCommandLine::Outcome::ShowHelp);
    }
}

TEST(ProcessOptions, HelpNamesEveryModeAndOption) {
    const std::string usage = processUsage();
    // The list is kept by hand and is not drawn from the parser, so a new mode or option has to be
    // added here to be covered.
    for (const char* word :
         {"hum60", "hum50", "straight", "double", "half", "--mode", "--feedback", "--volume",
          "--exact", "--quiet", "--help", "8000", "48000", "--canceller", "standard", "specified",
          "tracking", "--other-buzz", "auto"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
}

struct RejectedCase {
    std::vector<std::string_view> args;
    std::string named;  // what the one-line message must name
};

TEST(ProcessOptions, RejectedCommandLinesNameTheirFault) {
    // Values must match in full and in case: "HUM60", "50x", " 5" and the empty string all fail.
    // "-1" is taken as the value of --feedback, so the message names that option and not an
    // unknown one. 99999999999999 does not fit in 32 bits and must be refused, not wrapped into
    // range. "nan" needs care because it compares false with both limits, so a test for below 20
    // or above 1000 would let it through.
    const std::vector<RejectedCase> cases = {
        {{"in", "out", "--mode", "hum55"}, "--mode"},
        {{"in", "out", "--mode", "HUM60"}, "--mode"},
        {{"in", "out", "--mode"}, "--mode"},
        {{"in", "out", "--mode="}, "--mode"},
        {{"in", "out"}, "--mode"},
        {{"in", "out", "--mode", "hum60", "--feedback", "101"}, "--feedback"},
        {{"in", "out", "--mode", "hum60", "--feedback", "-1"}, "--feedback"},
        {{"in", "out", "--mode", "hum60", "--feedback", "5.5"}, "--feedback"},
        {{"in", "out", "--mode", "hum60", "--feedback", "50x"}, "--feedback"},
        {{"in", "out", "--mode", "hum60", "--feedback", ""}, "--feedback"},
        {{"in", "out", "--mode", "hum60", "--feedback", "99999999999999"}, "--feedback"},
        {{"in", "out", "--mode", "hum60", "--volume", "1000"}, "--volume"},
        {{"in", "out", "--mode", "hum60", "--volume", " 5"}, "--volume"},
        {{"in", "out", "--mode", "hum60", "--volume"}, "--volume"},
        {{"in", "out", "--mode", "hum60", "--gain", "3"}, "--gain"},
        {{"in", "out", "--mode", "hum60", "-x"}, "-x"},
        {{"in", "out", "--mode", "hum60", "--exact=yes"}, "--exact"},
        {{"in", "out", "--mode", "hum60", "--canceller", "best"}, "--canceller"},
        {{"in", "out", "--mode", "hum60", "--canceller", "Tracking"}, "--canceller"},
        {{"in", "out", "--mode", "hum60", "--canceller"}, "--canceller"},
        {{"in", "out", "--mode", "hum60", "--canceller", "tracking", "--exact"}, "--exact"},
        {{"in", "out", "--mode", "hum60", "--other-buzz", "19.9"}, "--other-buzz"},
        {{"in", "out", "--mode", "hum60", "--other-buzz", "1000.5"}, "--other-buzz"},
        {{"in", "out", "--mode", "hum60", "--other-buzz", "75Hz"}, "--other-buzz"},
        {{"in", "out", "--mode", "hum60", "--other-buzz", "nan"}, "--other-buzz"},
        {{"in", "out", "--mode", "hum60", "--other-buzz", "Auto"}, "--other-buzz"},
        {{"in", "out", "--mode", "hum60", "--other-buzz"}, "--other-buzz"},
        {{"in", "out", "--mode", "straight", "--other-buzz", "75"}, "--other-buzz"},
        {{"in", "--mode", "hum60"}, "output"},
        {{"--mode", "hum60"}, "input"},
        {{"in", "out", "extra", "--mode", "hum60"}, "extra"},
    };
    for (const auto& c : cases) {
        std::string line;
        // The whole command line goes into the trace, since many rows share their first arguments.
        for (auto a : c.args) line += std::string(a) + " ";
        SCOPED_TRACE(line);
        const auto parsed = parse(c.args);
        ASSERT_EQ(parsed.outcome, ParsedCommandLine::Outcome::Invalid);
        // The name may stand anywhere in the message, so the wording can change freely as long as
        // the option, the stray argument or the missing file is still named.
        EXPECT_NE(parsed.error.find(c.named), std::string::npos) << parsed.error;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << "one line only";
    }
}

}  // namespace
}  // namespace brimvale
