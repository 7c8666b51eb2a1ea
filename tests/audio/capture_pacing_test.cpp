// Holding a playback's block-done events until the input they read has come:
// the event thread's nudge that wakes the held playback, and the pacing rule
// itself, including that a capture nudging never reaches a playback that has
// gone.

#include "audio/winmm/capture_pacing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/block_event_thread.h"

namespace brimvale {
namespace {

using namespace std::chrono_literals;

// Records what the event thread hands over; the first event can be held so
// that nudges pile up behind it.
struct EventLog {
    std::mutex mutex;
    std::vector<std::uintptr_t> headers;  // 0: a nudge
    std::atomic<bool> holdFirst{false};
    std::atomic<bool> firstStarted{false};

    static void callback(PlaybackStream*, StreamMessage, std::uintptr_t instance,
                         std::uintptr_t header, std::uintptr_t) {
        auto* self = reinterpret_cast<EventLog*>(instance);
        if (!self->firstStarted.exchange(true)) {
            while (self->holdFirst.load()) std::this_thread::sleep_for(1ms);
        }
        const std::lock_guard lock(self->mutex);
        self->headers.push_back(header);
    }

    std::vector<std::uintptr_t> seen() {
        const std::lock_guard lock(mutex);
        return headers;
    }

    bool waitFor(std::size_t count) {
        for (int i = 0; i < 2000 && seen().size() < count; ++i) std::this_thread::sleep_for(1ms);
        return seen().size() >= count;
    }
};

std::uintptr_t address(const BufferHeader& header) {
    return reinterpret_cast<std::uintptr_t>(&header);
}

TEST(BlockEventNudge, RunsOnceAfterThePostedEventsHowEverOftenItCame) {
    EventLog log;
    log.holdFirst = true;
    BlockEventThread events;
    ASSERT_TRUE(events.start(&EventLog::callback, nullptr, reinterpret_cast<std::uintptr_t>(&log)));
    BufferHeader first{}, second{};
    ASSERT_TRUE(events.post(&first));
    while (!log.firstStarted.load()) std::this_thread::sleep_for(1ms);
    events.nudge();
    ASSERT_TRUE(events.post(&second));
    events.nudge();
    events.nudge();
    log.holdFirst = false;

    ASSERT_TRUE(log.waitFor(3));
    std::this_thread::sleep_for(20ms);  // room for a nudge that was not folded
    EXPECT_EQ(log.seen(), (std::vector<std::uintptr_t>{address(first), address(second), 0}));

    events.nudge();  // a nudge on an idle thread wakes it
    ASSERT_TRUE(log.waitFor(4));
    events.stop();
    EXPECT_EQ(log.seen().size(), 4u);
}

// The playback's side of the rule, asked as the event thread would.
class CapturePacingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            events.start(&EventLog::callback, nullptr, reinterpret_cast<std::uintptr_t>(&log)));
        pacing.attachPlayback(events);
    }
    void TearDown() override {
        pacing.detachPlayback();
        events.stop();
    }

    EventLog log;
    BlockEventThread events;
    CapturePacing pacing;
};

TEST_F(CapturePacingTest, WithoutACaptureNothingWaits) {
    EXPECT_TRUE(pacing.mayRun(1));
    EXPECT_TRUE(pacing.mayRun(1000));
}

// The first event reads the capture buffer the pump left unqueued; each later
// one waits for the next buffer filled.
TEST_F(CapturePacingTest, AnEventWaitsForItsBufferAndIsNudgedWhenItIsFull) {
    pacing.attachCapture();
    EXPECT_TRUE(pacing.mayRun(0));
    EXPECT_FALSE(pacing.mayRun(1));
    pacing.bufferFilled();
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_EQ(log.seen().front(), 0u);
    EXPECT_TRUE(pacing.mayRun(1));
    EXPECT_FALSE(pacing.mayRun(2));
    pacing.bufferFilled();
    pacing.bufferFilled();
    EXPECT_TRUE(pacing.mayRun(3));
    EXPECT_FALSE(pacing.mayRun(4));
    // Buffers filled while nothing waited nudge nobody.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(log.seen().size(), 2u);
}

TEST_F(CapturePacingTest, InputThatStopsOrACaptureThatClosesLetsEventsGoOnTheirOwn) {
    struct Case {
        const char* what;
        void (*release)(CapturePacing&);
        void (*restore)(CapturePacing&);
    };
    const Case cases[] = {
        {"input stalled", [](CapturePacing& p) { p.setInputStalled(true); },
         [](CapturePacing& p) { p.setInputStalled(false); }},
        {"capture closed", [](CapturePacing& p) { p.detachCapture(); },
         [](CapturePacing& p) { p.attachCapture(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pacing.attachCapture();
        const std::size_t before = log.seen().size();
        ASSERT_FALSE(pacing.mayRun(1));
        c.release(pacing);
        ASSERT_TRUE(log.waitFor(before + 1));  // the held event is nudged
        EXPECT_TRUE(pacing.mayRun(1));
        EXPECT_TRUE(pacing.mayRun(50));
        c.restore(pacing);
        EXPECT_FALSE(pacing.mayRun(1));
    }
}

TEST(CapturePacingLifetime, NoNudgeReachesAPlaybackOnceItHasDetached) {
    CapturePacing pacing;
    pacing.attachCapture();
    std::atomic<bool> capturing{true};
    std::thread capture([&] {
        while (capturing.load()) pacing.bufferFilled();
    });
    for (int round = 0; round < 200; ++round) {
        EventLog log;
        auto events = std::make_unique<BlockEventThread>();
        ASSERT_TRUE(
            events->start(&EventLog::callback, nullptr, reinterpret_cast<std::uintptr_t>(&log)));
        pacing.attachPlayback(*events);
        // Asking far ahead keeps the playback waiting, so the capture nudges.
        for (int i = 0; i < 20; ++i) pacing.mayRun(~std::uint64_t{0});
        pacing.detachPlayback();
        events->stop();
        events.reset();  // a nudge after this would touch freed memory
    }
    capturing = false;
    capture.join();
}

}  // namespace
}  // namespace brimvale
