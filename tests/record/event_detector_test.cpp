// The event detector over a table of rises in noise: what must start an
// event clip, what must not, and that a rise makes one event.

#include "record/event_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_signals.h"

namespace brimvale {
namespace {

constexpr double kBaseAmplitude = 500.0;  // noise at about -42 dBFS rms

// A stretch of noise at a level in dB over the base, for some seconds; a
// second level makes it glide from one to the other (in dB, evenly).
struct Stretch {
    double seconds;
    double fromDb;
    double toDb;
};

std::vector<Sample> noiseLevels(const std::vector<Stretch>& stretches) {
    std::vector<Sample> sound;
    std::uint32_t seed = 11;
    for (const Stretch& s : stretches) {
        const std::size_t count = std::size_t(std::lround(s.seconds * kSampleRate));
        const std::vector<Sample> noise = test::noise(count, seed++, 16000);
        for (std::size_t n = 0; n < count; ++n) {
            const double db = s.fromDb + (s.toDb - s.fromDb) * double(n) / double(count);
            const double gain = kBaseAmplitude / 16000.0 * std::pow(10.0, db / 20.0);
            sound.push_back(Sample(std::lround(noise[n] * gain)));
        }
    }
    return sound;
}

struct Detection {
    std::vector<int> eventBlocks;      // where events were confirmed
    std::vector<int> blocksSinceRise;  // what the detector said there
};

Detection detect(const std::vector<Sample>& sound, EventRule rule = {}) {
    EventDetector detector(rule);
    Detection found;
    int block = 0;
    for (std::size_t at = 0; at + kBlockSamples <= sound.size(); at += kBlockSamples, ++block) {
        if (detector.addBlock(&sound[at])) {
            found.eventBlocks.push_back(block);
            found.blocksSinceRise.push_back(detector.blocksSinceRise());
        }
    }
    return found;
}

TEST(EventDetector, TriggersOnceOnARiseOfTenDecibelsHeldHalfASecondAndNotOnLessOrOnASlowRise) {
    struct Case {
        const char* what;
        std::vector<Stretch> sound;
        int events;
    };
    const Case cases[] = {
        {"12 dB for 0.6 s", {{60, 0, 0}, {0.6, 12, 12}, {10, 0, 0}}, 1},
        {"12 dB for 0.4 s", {{60, 0, 0}, {0.4, 12, 12}, {10, 0, 0}}, 0},
        {"8 dB for 3 s", {{60, 0, 0}, {3, 8, 8}, {10, 0, 0}}, 0},
        {"20 dB for 20 s: one event", {{60, 0, 0}, {20, 20, 20}, {10, 0, 0}}, 1},
        {"20 dB for 20 s with dips of 0.2 s: still one event",
         {{60, 0, 0}, {5, 20, 20}, {0.2, 0, 0}, {5, 20, 20}, {0.2, 0, 0}, {5, 20, 20}, {10, 0, 0}},
         1},
        {"two rises 3 s apart: two events",
         {{60, 0, 0}, {1, 15, 15}, {3, 0, 0}, {1, 15, 15}, {10, 0, 0}},
         2},
        {"a slow rise of 30 dB over 5 minutes", {{60, 0, 0}, {300, 0, 30}, {10, 30, 30}}, 0},
        {"clicks of 34 dB, one block each second", {}, 0},
        {"loud from the first second: no baseline yet", {{3, 20, 20}, {60, 0, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Sample> sound = noiseLevels(c.sound);
        if (c.sound.empty()) {
            sound = noiseLevels({{70, 0, 0}});
            for (std::size_t at = 60 * kSampleRate; at < sound.size(); at += kSampleRate) {
                for (int n = 0; n < kBlockSamples; ++n)
                    sound[at + std::size_t(n)] = Sample(sound[at + std::size_t(n)] * 50);
            }
        }
        EXPECT_EQ(detect(sound).eventBlocks.size(), std::size_t(c.events));
    }
}

TEST(EventDetector, ConfirmsAfterTheHoldAndSaysWhereTheRiseBegan) {
    // The rise begins on block 1500 (60 s); 0.5 s is 13 blocks.
    const Detection found = detect(noiseLevels({{60, 0, 0}, {2, 15, 15}, {5, 0, 0}}));
    ASSERT_EQ(found.eventBlocks.size(), 1u);
    EXPECT_EQ(found.eventBlocks[0], 1500 + 12);
    EXPECT_EQ(found.blocksSinceRise[0], 12);

    // A rule of 20 dB held 2 s over a 10 s baseline.
    const EventRule strict{20.0, 2.0, 10.0};
    EXPECT_TRUE(
        detect(noiseLevels({{20, 0, 0}, {3, 15, 15}, {5, 0, 0}}), strict).eventBlocks.empty());
    const Detection loud = detect(noiseLevels({{20, 0, 0}, {3, 25, 25}, {5, 0, 0}}), strict);
    ASSERT_EQ(loud.eventBlocks.size(), 1u);
    EXPECT_EQ(loud.eventBlocks[0], 500 + 49);
}

TEST(EventDetector, ForgetsItsBaselineOnRestart) {
    // After quiet, a restart, then loud input from the start: no baseline, no event.
    const std::vector<Sample> quiet = noiseLevels({{60, 0, 0}});
    const std::vector<Sample> loud = noiseLevels({{10, 20, 20}});
    EventDetector detector{EventRule{}};
    for (std::size_t at = 0; at + kBlockSamples <= quiet.size(); at += kBlockSamples)
        detector.addBlock(&quiet[at]);
    detector.restart();
    int events = 0;
    for (std::size_t at = 0; at + kBlockSamples <= loud.size(); at += kBlockSamples)
        events += detector.addBlock(&loud[at]);
    EXPECT_EQ(events, 0);
}

}  // namespace
}  // namespace brimvale
