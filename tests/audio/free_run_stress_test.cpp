// The device runs free while the user-interface side changes the mode, moves
// the sliders and retunes the canceller, and an export-like reader watches the
// indices: meant to be run under ThreadSanitizer. BRIMVALE_STRESS_EVENTS sets
// the number of events (default kDefaultEvents, to keep the usual run short).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "audio_rig.h"

namespace brimvale {
namespace {

using test::AudioRig;

constexpr std::uint64_t kDefaultEvents = 20000;

// Text that strtoull cannot read gives 0, so an unset variable, "0" and "abc" all fall back to the
// default, while "5000x" runs 5000 events.
std::uint64_t eventsToRun() {
    if (const char* text = std::getenv("BRIMVALE_STRESS_EVENTS")) {
        if (const auto value = std::strtoull(text, nullptr, 10); value > 0) return value;
    }
    return kDefaultEvents;
}

// The panel's sliders; counts the blocks that read them, which are the hum-mode blocks.
class CountingSliders final : public SliderPositions {
public:
    // The count sits in this method and not in feedbackPosition(), so a hum block that reads both
    // sliders counts once. Relaxed order is enough because no other data is published through
    // these atomics.
    int volumePosition() const noexcept override {
        humBlocks.fetch_add(1, std::memory_order_relaxed);
        return volume.load(std::memory_order_relaxed);
    }
    int feedbackPosition() const noexcept override {
        return feedback.load(std::memory_order_relaxed);
    }
    std::atomic<int> volume{kDefaultVolumePosition};
    std::atomic<int> feedback{kDefaultFeedbackPosition};
    mutable std::atomic<std::uint64_t> humBlocks{0};
};

TEST(FreeRunStress, EventsRunFreeWhileTheModeAndTuningChange) {
    const std::uint64_t events = eventsToRun();
    CountingSliders sliders;
    // A small log and sink keep memory bounded however many events the environment variable asks
    // for.
    AudioRig rig(
        SimulatedDevice::Options{.logCapacity = 64, .sinkCapacityTicks = 4, .captureClock = {}},
        &sliders);
    // A square wave of period 367 samples, about 60 Hz at 22050 samples a second, with 0 to 499
    // added on top. The peak is 3499, well inside 16 bits, and the value depends on the index
    // alone, so no state is shared between threads.
    rig.device.setCaptureSource([](std::uint64_t i) {
        return Sample((i % 367 < 183 ? 3000 : -3000) + Sample(i * 13 % 500));
    });
    ASSERT_EQ(rig.start(), "");
    rig.device.startFreeRun();

    std::atomic<bool> done{false};
    std::thread panel([&] {
        // The fixed seed repeats the same sequence of modes and slider positions in each run; what
        // varies is how the threads interleave.
        std::minstd_rand random(1);
        while (!done.load(std::memory_order_relaxed)) {
            const auto mode = static_cast<ProcessingMode>(random() % kProcessingModeCount);
            if (mode == ProcessingMode::HumNull60 || mode == ProcessingMode::HumNull50) {
                rig.chooseHumMode(mode);
            } else {
                rig.settings.setMode(mode);
            }
            sliders.volume.store(int(random() % (kSliderMax + 1)), std::memory_order_relaxed);
            sliders.feedback.store(int(random() % (kSliderMax + 1)), std::memory_order_relaxed);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // The exporter thread reports through this flag, and the test thread does the expecting after
    // the join.
    std::atomic<bool> indicesSane{true};
    std::thread exporter([&] {
        int lastFilled = 0;
        while (!done.load(std::memory_order_relaxed)) {
            const int filled = rig.pump->filledCount();
            const int write = rig.pump->writeIndex();
            // The filled count may grow but never shrink, and it stops at kHistorySlots. The write
            // index wraps, so just its range can be checked.
            if (filled < lastFilled || filled > kHistorySlots || write < 0 ||
                write >= kHistorySlots) {
                indicesSane.store(false);
            }
            lastFilled = filled;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });

    while (rig.device.blockEventsHandled() < events) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Quit while the clock still runs, as the panel would.
    rig.devices.stop();
    // Set after the stop, so both helper threads are still busy while the devices shut down. They
    // hold references to locals of this test and must be joined before it returns.
    done.store(true);
    panel.join();
    exporter.join();
    rig.device.stopFreeRun();

    // Read after the stop, when the count has settled; it can be higher than the number asked for.
    const std::uint64_t handled = rig.device.blockEventsHandled();
    const std::uint64_t humBlocks = sliders.humBlocks.load();
    std::printf("free run: %llu events handled, %llu of them in a hum mode\n",
                static_cast<unsigned long long>(handled),
                static_cast<unsigned long long>(humBlocks));
    EXPECT_GE(handled, events);
    EXPECT_GT(humBlocks, 0u);
    EXPECT_TRUE(indicesSane.load());
    EXPECT_EQ(rig.pump->filledCount(), int(std::min<std::uint64_t>(handled, kHistorySlots)));
    // Both ring indices are expected to start from 2, so after one event they stand at 3, modulo
    // their own ring sizes.
    EXPECT_EQ(rig.pump->writeIndex(), int((2 + handled) % kHistorySlots));
    EXPECT_EQ(rig.pump->captureIndex(), int((2 + handled) % kCaptureBuffers));
    EXPECT_EQ(rig.device.droppedCaptureTicks(), 0u);
}

}  // namespace
}  // namespace brimvale
