// brimvale-station's command line: every option's values, and a clear
// message for every bad one.

#include "station_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace brimvale {
namespace {

// Parses with a fixed default folder, so the results do not depend on who runs the test. The
// arguments are views; the tests pass string literals, which outlive the parsed result.
ParsedStationCommandLine parse(std::vector<std::string_view> args) {
    return parseStationCommandLine(args, "/home/observer/brimvale-recordings");
}

TEST(StationOptions, DefaultsAreThoseOfTheProgramAndAnHourOfFlac) {
    const auto parsed = parse({});
    ASSERT_EQ(parsed.outcome, ParsedStationCommandLine::Outcome::Run);
    const StationOptions& o = parsed.options;
    EXPECT_EQ(o.recording.folder, "/home/observer/brimvale-recordings");
    EXPECT_EQ(o.recording.fileMinutes, 60);
    EXPECT_EQ(o.recording.format, RecordingFormat::Flac);
    EXPECT_EQ(o.recording.channels, RecordedChannels::Cleaned);
    EXPECT_EQ(o.mode, ProcessingMode::StraightThru);
    EXPECT_EQ(o.feedbackPosition, 50);
    EXPECT_EQ(o.volumePosition, 0);
    EXPECT_EQ(o.canceller, CancellerChoice::Standard);
    EXPECT_FALSE(o.recording.events.on);
    // Zero is what the retention limits hold when their options are not given; on the command line
    // --keep-days 0 is refused, as the bad values below show.
    EXPECT_EQ(o.recording.keepDays, 0);
    EXPECT_EQ(o.recording.keepBytes, 0U);
}

// Values are given both ways, as the next argument and after an equals sign (--minutes=15,
// --volume=10), while --events stands alone without a value. Each value differs from its default,
// so an option that was ignored would show.
TEST(StationOptions, EveryOptionTakesItsValue) {
    const auto parsed =
        parse({"--folder", "/srv/vlf",       "--minutes=15", "--format",      "wav",
               "--record", "both",           "--mode",       "hum50",         "--feedback",
               "80",       "--volume=10",    "--canceller",  "tracking",      "--keep-days",
               "30",       "--keep-gb",      "2.5",          "--events",      "--event-db",
               "6",        "--event-before", "10",           "--event-after", "45.5"});
    ASSERT_EQ(parsed.outcome, ParsedStationCommandLine::Outcome::Run) << parsed.error;
    const StationOptions& o = parsed.options;
    EXPECT_EQ(o.recording.folder, "/srv/vlf");
    EXPECT_EQ(o.recording.fileMinutes, 15);
    EXPECT_EQ(o.recording.format, RecordingFormat::Wav);
    EXPECT_EQ(o.recording.channels, RecordedChannels::InputAndCleaned);
    EXPECT_EQ(o.mode, ProcessingMode::HumNull50);
    EXPECT_EQ(o.feedbackPosition, 80);
    EXPECT_EQ(o.volumePosition, 10);
    EXPECT_EQ(o.canceller, CancellerChoice::Tracking);
    EXPECT_EQ(o.recording.keepDays, 30);
    // A GB here is 10^9 bytes, and fractions are allowed: 2.5 gives 2,500,000,000, where units of
    // 2^30 would give 2,684,354,560.
    EXPECT_EQ(o.recording.keepBytes, 2'500'000'000U);
    EXPECT_TRUE(o.recording.events.on);
    EXPECT_EQ(o.recording.events.rule.riseDb, 6.0);
    EXPECT_EQ(o.recording.events.beforeSeconds, 10.0);
    EXPECT_EQ(o.recording.events.afterSeconds, 45.5);
}

TEST(StationOptions, BadValuesAreNamed) {
    // One command line and the complete message it must produce. The text is compared whole, so a
    // change of wording in the parser has to be made here too.
    struct Case {
        std::vector<std::string_view> args;
        const char* message;
    };
    // Most rows have a single fault: a value outside its set or range, trailing text after a
    // number (60s), a missing or unwanted value, or an unknown name. The -1 after --volume must be
    // taken as its value and not as another option. In the last row each value is valid by itself
    // and the combination is refused, so that check needs all the options read first.
    const std::vector<Case> cases = {
        {{"--minutes", "7"},
         "--minutes: '7' is not a file length (use 1, 5, 10, 15, 30, 60 or 1440)"},
        {{"--minutes", "60s"}, "--minutes: '60s' is not a whole number"},
        {{"--format", "mp3"}, "--format: unknown format 'mp3' (use flac or wav)"},
        {{"--record", "input"}, "--record: unknown choice 'input' (use cleaned or both)"},
        {{"--mode", "hum"},
         "--mode: unknown mode 'hum' (use hum60, hum50, straight, double or half)"},
        {{"--canceller", "fast"},
         "--canceller: unknown canceller 'fast' (use standard or tracking)"},
        {{"--feedback", "101"}, "--feedback: '101' is not a whole number from 0 to 100"},
        {{"--volume", "-1"}, "--volume: '-1' is not a whole number from 0 to 100"},
        {{"--keep-days", "0"}, "--keep-days: '0' is not a whole number of days from 1"},
        {{"--keep-gb", "lots"}, "--keep-gb: 'lots' is not a size in GB from 0.1"},
        {{"--event-db", "1"}, "--event-db: '1' is not a rise in dB from 3 to 60"},
        {{"--event-after", "1e3"}, "--event-after: '1e3' is not a number of seconds from 0 to 240"},
        {{"--folder", ""}, "--folder: give a folder"},
        {{"--folder"}, "--folder needs a value"},
        {{"--events=yes"}, "--events takes no value"},
        {{"--speed", "2"}, "unknown option '--speed' (see --help)"},
        {{"recordings"}, "unexpected argument 'recordings' (see --help)"},
        {{"--format", "wav", "--record", "both", "--minutes", "1440"},
         "a WAV file holds at most 4 GB: with both channels, choose files of 60 minutes or less, "
         "or FLAC"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse(c.args);
        EXPECT_EQ(parsed.outcome, ParsedStationCommandLine::Outcome::Invalid) << c.message;
        EXPECT_EQ(parsed.error, c.message);
    }
    // --help wins even when a bad value comes before it, so the parser may not settle on Invalid
    // at the first error.
    EXPECT_EQ(parse({"--mode", "nonsense", "--help"}).outcome,
              ParsedStationCommandLine::Outcome::ShowHelp);
}

}  // namespace
}  // namespace brimvale
