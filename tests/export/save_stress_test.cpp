// Full 300-second saves, one after another, while the simulated device runs
// free and the pump fills the history as fast as it can: meant to be run under
// ThreadSanitizer. Every captured block carries its own number in all its
// samples, so a saved block that is torn (mixed samples), missing or out of
// place (a break in the numbering) is caught. BRIMVALE_STRESS_SAVES sets the
// number of saves.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio_rig.h"
#include "export/history_export.h"
#include "export_fakes.h"

namespace brimvale {
namespace {

using test::readFile;
using test::RecordingView;
using test::ScratchWorkingDirectory;

constexpr int kDefaultSaves = 12;
constexpr int kStampCycle = 30000;
constexpr std::uint64_t kStartBlocksLeftOut = 50;

int savesToRun() {
    if (const char* text = std::getenv("BRIMVALE_STRESS_SAVES")) {
        if (const int value = std::atoi(text); value > 0) return value;
    }
    return kDefaultSaves;
}

// Captured block k (from the first sample captured) is all stampOf(k); silence
// is reserved for blocks that never held captured sound.
Sample stampOf(std::uint64_t block) { return Sample(1 + block % kStampCycle); }

struct FileCheck {
    int tornBlocks = 0;
    int breaks = 0;  // a block that does not follow the one before it
    int silentBlocks = 0;
    Sample newest = 0;
};

FileCheck checkBlocks(const char* samples, int blocks) {
    FileCheck check;
    Sample expected = 0;  // 0: no numbered block seen yet
    std::vector<Sample> block(kBlockSamples);
    for (int b = 0; b < blocks; ++b) {
        std::memcpy(block.data(), samples + std::size_t(b) * kBlockBytes, kBlockBytes);
        if (std::any_of(block.begin(), block.end(), [&](Sample s) { return s != block[0]; })) {
            ++check.tornBlocks;
            expected = 0;
            continue;
        }
        if (block[0] == 0) {
            ++check.silentBlocks;  // lost from the history: it stands in for one number
            if (expected != 0) expected = Sample(expected % kStampCycle + 1);
            continue;
        }
        if (expected != 0 && block[0] != expected) ++check.breaks;
        expected = Sample(block[0] % kStampCycle + 1);
        check.newest = block[0];
    }
    return check;
}

TEST(SaveStress, FullSavesWhileTheDeviceRunsFreeHoldOnlyWholeBlocksInOrder) {
    ScratchWorkingDirectory scratch;
    test::AudioRig rig(
        SimulatedDevice::Options{.logCapacity = 64, .sinkCapacityTicks = 4, .captureClock = {}});
    rig.device.setCaptureSource([](std::uint64_t i) { return stampOf(i / kBlockSamples); });
    // Double frequency keeps a block of one stamp as it is, and it writes the
    // slot sample by sample, which ThreadSanitizer sees; the straight-through
    // copy is a fixed-size memcpy that the compiler inlines out of its sight.
    rig.settings.setMode(ProcessingMode::DoubleFrequency);
    RecordingView view;
    HistoryExport history(*rig.pump, view);
    ASSERT_EQ(rig.start(), "");
    history.setDefaults();
    history.stepSaveSeconds(-1000);  // 300 s
    rig.device.startFreeRun();

    // Fill the whole history first, so that every save takes all 7500 slots
    // and the pump's next slot is always the oldest one being saved; and run
    // on past the first few blocks, which may be silent: the free run's first
    // events can come before its first capture tick.
    while (rig.pump->filledCount() < kHistorySlots ||
           rig.device.blockEventsHandled() < kHistorySlots + kStartBlocksLeftOut)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const int saves = savesToRun();
    std::uint64_t eventsDuringSaves = 0;
    for (int i = 0; i < saves; ++i) {
        SCOPED_TRACE("save " + std::to_string(i + 1));
        const std::uint64_t handledBefore = rig.device.blockEventsHandled();
        view.statuses.clear();
        history.save();
        const std::uint64_t handledAfter = rig.device.blockEventsHandled();
        ASSERT_EQ(view.statuses, (std::vector<std::string>{"Writing file", "Done"}));
        eventsDuringSaves += handledAfter - handledBefore;

        char name[32];
        std::snprintf(name, sizeof name, "VLF%03d.WAV", i + 1);
        const auto saved = readFile(scratch.path() / name);
        ASSERT_EQ(saved.size(), 13'230'044U);
        const FileCheck check = checkBlocks(saved.data() + 44, kHistorySlots);
        EXPECT_EQ(check.tornBlocks, 0);
        EXPECT_EQ(check.breaks, 0);
        // Silence only where blocks were lost from the history (a save that
        // outlasted the detour pool, which a free run at tens of thousands of
        // events a second can do).
        EXPECT_LE(std::uint64_t(check.silentBlocks), rig.pump->historyBlocksLost());

        // The newest block saved is the newest one in the history when the
        // save began: event n writes captured block n - 2.
        const auto newestBefore = stampOf(handledBefore - 2);
        const auto newestAfter = stampOf(handledAfter - 2);
        EXPECT_TRUE((newestBefore <= newestAfter)
                        ? (check.newest >= newestBefore && check.newest <= newestAfter)
                        : (check.newest >= newestBefore || check.newest <= newestAfter))
            << "newest saved block " << check.newest << ", expected within [" << newestBefore
            << ", " << newestAfter << "]";
        std::filesystem::remove(scratch.path() / name);
    }

    // Counted before the stop: once playback has stopped, the still running
    // clock finds no capture buffer queued, and that is the stop, not a save.
    const std::uint64_t droppedWhileRunning = rig.device.droppedCaptureTicks();
    rig.devices.stop();
    rig.device.stopFreeRun();
    EXPECT_GT(eventsDuringSaves, 0U) << "the pump must run on while saves read the history";
    std::printf(
        "%d full saves during %llu events (%llu while saving); blocks lost from the "
        "history: %llu\n",
        saves, static_cast<unsigned long long>(rig.device.blockEventsHandled()),
        static_cast<unsigned long long>(eventsDuringSaves),
        static_cast<unsigned long long>(rig.pump->historyBlocksLost()));
    EXPECT_EQ(droppedWhileRunning, 0U);
}

// While saves read the history, new blocks play from detour buffers instead
// of their slots: what is heard must not change by a single sample. In
// straight-through mode the output is the input 120 ms (2646 samples) later.
TEST(SaveStress, SavesChangeNothingThatIsHeard) {
    constexpr std::uint64_t kTicks = 16000;
    constexpr std::size_t kDelaySamples = 3 * kBlockSamples;
    const auto signalAt = [](std::uint64_t i) {
        return Sample(std::int64_t(i * 7919 % 20011) - 10005);
    };

    ScratchWorkingDirectory scratch;
    test::AudioRig rig(SimulatedDevice::Options{
        .logCapacity = 64, .sinkCapacityTicks = kTicks + 1000, .captureClock = {}});
    rig.device.setCaptureSource(signalAt);
    RecordingView view;
    HistoryExport history(*rig.pump, view);
    ASSERT_EQ(rig.start(), "");
    history.setDefaults();
    history.stepSaveSeconds(-1000);  // 300 s
    rig.device.startFreeRun();
    while (rig.pump->filledCount() < kHistorySlots)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    int saves = 0;
    while (rig.device.blockEventsHandled() < kTicks - 500) {
        history.save();
        history.stepFileNumber(+1);  // the same file again
        ++saves;
    }
    rig.device.stopFreeRun();
    rig.devices.stop();

    const std::vector<Sample> played = rig.device.playedSamples();
    ASSERT_GT(played.size(), (kTicks - 500) * kBlockSamples);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < played.size(); ++i) {
        const Sample expected = i < kDelaySamples ? Sample{0} : signalAt(i - kDelaySamples);
        if (played[i] != expected && ++wrong <= 3) ADD_FAILURE() << "sample " << i;
    }
    EXPECT_EQ(wrong, 0U);
    EXPECT_GT(saves, 0);
    std::printf("%d saves during %zu blocks played\n", saves, played.size() / kBlockSamples);
}

}  // namespace
}  // namespace brimvale
