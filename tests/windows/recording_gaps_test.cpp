// The gap count of the live test: it must see every kind of damage a sound
// server does to a stream, and none where there is none.

#include "recording_gaps.h"

#include <gtest/gtest.h>

#include "test_signals.h"

namespace brimvale::test {
namespace {

struct Damage {
    const char* what;
    std::size_t at;        // in the fed signal
    std::size_t inserted;  // zeros put in before it
    std::size_t dropped;   // fed samples left out from it
    bool flipOne;          // one sample changed there instead
    std::size_t gaps, insertedSamples, droppedSamples, differing;
};

TEST(RecordingGaps, SeesEachKindOfDamageAndNothingElse) {
    const Damage cases[] = {
        {"intact", 0, 0, 0, false, 0, 0, 0, 0},
        {"3 zeros inserted", 5000, 3, 0, false, 1, 3, 0, 0},
        {"1143 zeros inserted", 9000, 1143, 0, false, 1, 1143, 0, 0},
        {"441 samples lost", 7000, 0, 441, false, 1, 0, 441, 0},
        {"one sample changed", 3000, 0, 0, true, 0, 0, 0, 1},
    };
    const std::vector<Sample> fed = noise(20000, 7, 20000);
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        std::vector<Sample> recording(777, 0);  // the recorder ran first
        recording.insert(recording.end(), fed.begin(), fed.begin() + std::ptrdiff_t(d.at));
        recording.insert(recording.end(), d.inserted, Sample{0});
        recording.insert(recording.end(), fed.begin() + std::ptrdiff_t(d.at + d.dropped),
                         fed.end());
        if (d.flipOne) recording[777 + d.at] ^= 1;
        recording.insert(recording.end(), 500, Sample{0});  // and stopped last

        const GapReport report = compareWithGaps(fed, recording);
        ASSERT_TRUE(report.found);
        EXPECT_EQ(report.offset, 777U);
        EXPECT_EQ(report.compared, fed.size());
        EXPECT_EQ(report.gaps, d.gaps);
        EXPECT_EQ(report.insertedSamples, d.insertedSamples);
        EXPECT_EQ(report.droppedSamples, d.droppedSamples);
        EXPECT_EQ(report.differing, d.differing);
    }
}

TEST(RecordingGaps, ARecordingThatStopsEarlyDoesNotAccountForTheWholeSignal) {
    const std::vector<Sample> fed = noise(10000, 7, 20000);
    const std::vector<Sample> recording(fed.begin(), fed.begin() + 6000);
    const GapReport report = compareWithGaps(fed, recording);
    EXPECT_TRUE(report.found);
    EXPECT_EQ(report.compared, 6000U);
}

}  // namespace
}  // namespace brimvale::test
