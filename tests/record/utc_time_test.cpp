// UTC arithmetic of the recordings: names, boundaries, samples since
// midnight, and the names retention may ever delete.

#include "record/utc_time.h"

#include <gtest/gtest.h>

#include "record/retention.h"
#include "record_test_support.h"

namespace brimvale {
namespace {

using test::kTestDayMicros;
constexpr std::int64_t kSecond = kMicrosPerSecond;

// The expected texts fix kTestDayMicros as midnight UTC at the start of 2026-12-18, so 14 days
// later is the first instant of 2027.
TEST(UtcTime, NamesAndTextsOfAnInstant) {
    const std::int64_t t = kTestDayMicros + (3 * 3600 + 7 * 60 + 9) * kSecond + 123'456;
    EXPECT_EQ(recordingStem(t), "2026-12-18T030709Z");
    EXPECT_EQ(isoMillis(t), "2026-12-18T03:07:09.123Z");
    EXPECT_EQ(isoMicros(t), "2026-12-18T03:07:09.123456Z");
    // The last microsecond of a year.
    EXPECT_EQ(isoMicros(kTestDayMicros + 14 * 86'400 * kSecond - 1), "2026-12-31T23:59:59.999999Z");
    EXPECT_EQ(recordingStem(kTestDayMicros + 14 * 86'400 * kSecond), "2027-01-01T000000Z");
}

TEST(UtcTime, BoundariesOfEveryFileLength) {
    // 23:59:30 and 5 microseconds. Each length in the table divides a day evenly, so for all of
    // them the next boundary is the same midnight.
    const std::int64_t t = kTestDayMicros + (23 * 3600 + 59 * 60 + 30) * kSecond + 5;
    struct Case {
        int minutes;
        std::int64_t expected;
    };
    const std::int64_t midnight = kTestDayMicros + 86'400 * kSecond;
    for (const Case c :
         {Case{1, midnight}, Case{5, midnight}, Case{10, midnight}, Case{15, midnight},
          Case{30, midnight}, Case{60, midnight}, Case{1440, midnight}}) {
        EXPECT_EQ(nextBoundary(t, c.minutes), c.expected) << c.minutes;
    }
    // Strictly after: an instant on a boundary looks to the next one.
    EXPECT_EQ(nextBoundary(kTestDayMicros, 60), kTestDayMicros + 3600 * kSecond);
    // From 00:01:01 the next quarter of an hour is 00:15:00, 900 s into the day: boundaries are
    // counted from midnight, not from the instant given.
    EXPECT_EQ(nextBoundary(kTestDayMicros + 61 * kSecond, 15), kTestDayMicros + 900 * kSecond);
}

TEST(UtcTime, SamplesSinceMidnight) {
    EXPECT_EQ(samplesSinceMidnight(kTestDayMicros), 0);
    EXPECT_EQ(samplesSinceMidnight(kTestDayMicros + 3600 * kSecond), 3600LL * kSampleRate);
    // One microsecond before midnight is a small fraction of a sample short of the full day. The
    // count must round down to the day's last sample; rounding to nearest would give the first
    // sample of the next day.
    EXPECT_EQ(samplesSinceMidnight(kTestDayMicros + 86'400 * kSecond - 1),
              86'400LL * kSampleRate - 1);
}

// A name must match in full and hold a real date and time: February 30, hour 25, a suffix of -0 or
// a bare dash, and anything before or after the pattern are refused. The day's csv log does not
// count as a recording either.
TEST(Retention, KnowsOnlyItsOwnNames) {
    struct Case {
        const char* name;
        bool ours;
    };
    for (const Case c : {
             Case{"2026-12-18T030000Z.flac", true},
             Case{"2026-12-18T030000Z.wav", true},
             Case{"2026-12-18T030000Z.png", true},
             Case{"2026-12-18T030000Z-2.flac", true},
             Case{"event-2026-12-18T031502Z.flac", true},
             Case{"event-2026-12-18T031502Z.png", true},
             Case{"2026-12-18T030000Z.flac.bak", false},
             Case{"2026-12-18T030000Z-0.flac", false},
             Case{"2026-12-18T030000Z-.flac", false},
             Case{"2026-12-18T030000.flac", false},
             Case{"2026-13-18T030000Z.flac", false},
             Case{"2026-02-30T030000Z.flac", false},
             Case{"2026-12-18T250000Z.flac", false},
             Case{"my-2026-12-18T030000Z.flac", false},
             Case{"brimvale-2026-12-18.csv", false},
             Case{"notes.txt", false},
         }) {
        EXPECT_EQ(isRecordingName(c.name), c.ours) << c.name;
    }
    // The optional second argument receives the instant written in the name, which takes
    // recordingStem's text back to microseconds.
    std::int64_t t = 0;
    ASSERT_TRUE(isRecordingName("2026-12-18T030709Z.wav", &t));
    EXPECT_EQ(t, kTestDayMicros + (3 * 3600 + 7 * 60 + 9) * kSecond);
}

}  // namespace
}  // namespace brimvale
