// The status line while the streams run: the text of the stream that was
// lost, the greeting when sound flows again, and nothing in between so that
// other messages stand.

#include "audio/stream_health_status.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "audio/audio_devices.h"

namespace brimvale {
namespace {

constexpr std::string_view kGreeting = "Brimvale lives!";

struct ScriptedHealth final : StreamHealthSource {
    StreamHealth now = StreamHealth::Flowing;
    StreamHealth streamHealth() const noexcept override { return now; }
};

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
    ScriptedHealth health;
    StreamHealthStatus status(&health, kGreeting);
    status.started();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        health.now = steps[i].health;
        EXPECT_EQ(status.poll(), steps[i].shown) << "step " << i;
    }
}

TEST(StreamHealthStatus, SaysNothingBeforeAStartAfterAStopOrWithoutASource) {
    ScriptedHealth health;
    health.now = StreamHealth::PlaybackLost;
    StreamHealthStatus status(&health, kGreeting);
    EXPECT_EQ(status.poll(), "") << "a failed start keeps its own text";
    status.started();
    status.stopped();
    EXPECT_EQ(status.poll(), "");

    StreamHealthStatus sourceless(nullptr, kGreeting);
    sourceless.started();
    EXPECT_EQ(sourceless.poll(), "");
}

}  // namespace
}  // namespace brimvale
