// The status line while the streams run: the text of the stream that was
// lost, the greeting when sound flows again, and nothing in between so that
// other messages stand.

#include "stream_health_status.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "audio/audio_devices.h"

namespace brimvale {
namespace {

constexpr std::string_view kGreeting = "Brimvale lives!";

TEST(StreamHealthStatus, ShowsEachChangeOnceAndLeavesTheLineAloneOtherwise) {
    struct Step {
        StreamHealth health;
        std::string_view shown;  // empty: the line is left as it is
    };
    const std::vector<Step> steps = {
        {StreamHealth::Flowing, ""},
        {StreamHealth::PlaybackLost, AudioDevices::kCantOpenWaveOut},
        {StreamHealth::PlaybackLost, ""},
        {StreamHealth::CaptureLost, AudioDevices::kCantOpenWaveIn},
        {StreamHealth::CaptureLost, ""},
        {StreamHealth::Flowing, kGreeting},
        {StreamHealth::Flowing, ""},
        {StreamHealth::CaptureLost, AudioDevices::kCantOpenWaveIn},
        {StreamHealth::Flowing, kGreeting},
    };
    StreamHealthStatus status(kGreeting);
    status.started();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(status.poll(steps[i].health), steps[i].shown) << "step " << i;
    }
}

TEST(StreamHealthStatus, SaysNothingBeforeAStartAfterAStopOrWhileNothingIsLost) {
    StreamHealthStatus status(kGreeting);
    EXPECT_EQ(status.poll(StreamHealth::PlaybackLost), "") << "a failed start keeps its own text";
    status.started();
    status.stopped();
    EXPECT_EQ(status.poll(StreamHealth::PlaybackLost), "");

    // A backend whose streams are never lost answers Flowing for the whole run.
    StreamHealthStatus neverLost(kGreeting);
    neverLost.started();
    for (int poll = 0; poll < 3; ++poll) EXPECT_EQ(neverLost.poll(StreamHealth::Flowing), "");
}

}  // namespace
}  // namespace brimvale
