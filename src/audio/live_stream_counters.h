#pragma once
// What the live streams count while they run, for tests and the figures
// programs. Written by the audio callbacks and the block-event thread,
// readable from any thread at any time; the counts live as long as the backend
// and add up over its streams. A backend with more to count extends it.

#include <atomic>
#include <cstdint>
#include <limits>

namespace brimvale {

struct LiveStreamCounters {
    // Underflows the output reported while buffers were playing.
    std::atomic<std::uint64_t> outputUnderflows{0};
    // Overflows the input reported while capturing.
    std::atomic<std::uint64_t> inputOverflows{0};
    // Playback callbacks that found no buffer queued while playing: a gap in the output.
    std::atomic<std::uint64_t> playbackGaps{0};
    // Input samples dropped while capturing because more input waited for the
    // pump than the capture ring holds: the oldest went, between two blocks.
    std::atomic<std::uint64_t> captureDroppedSamples{0};
    // Capture buffers the pump came for before their input had come (late
    // input, or a capture clock slower than the playback's): each was handed
    // back with a block of silence, and the input went to the next one.
    std::atomic<std::uint64_t> captureBehind{0};
    // Blocks of input dropped because input had run a whole block ahead of
    // the pump for a long while (a capture clock faster than the playback's).
    std::atomic<std::uint64_t> captureSurplusBlocks{0};
    // Block events handled later than kLateEventBound after they were posted.
    std::atomic<std::uint64_t> lateEvents{0};
    // Block events the event thread could not take because its queue was full.
    std::atomic<std::uint64_t> eventsDropped{0};

    // Samples taken in since capture last started, and played since playback
    // last restarted.
    std::atomic<std::int64_t> samplesCaptured{0};
    std::atomic<std::int64_t> samplesPlayed{0};
    // Samples captured less samples played up to the end of the buffer that
    // finishes, taken as each one does, since playback last restarted. The pump needs it within one
    // block either way: below, it reads a buffer not yet filled; above, capture finds none queued.
    std::atomic<std::int64_t> captureLeadMin{0};
    std::atomic<std::int64_t> captureLeadMax{0};

    // The backend's time (seconds, on its own clock) at which the first sample captured since
    // capture last started reached the device, and at which the first sample played since playback
    // last restarted leaves it. The program's delay from input to output is its three blocks plus
    // the difference.
    std::atomic<double> captureStartAdcTime{0.0};
    std::atomic<double> playbackStartDacTime{0.0};

    std::atomic<std::uint64_t> blocksPlayed{0};
    std::atomic<std::uint64_t> blocksCaptured{0};
    std::atomic<std::uint64_t> eventsHandled{0};
    // The longest wait of an event between its post and its handling.
    std::atomic<std::int64_t> longestEventWaitNs{0};
    // Whether the block-event thread got real-time scheduling.
    std::atomic<bool> eventThreadRealtime{false};

    // What the devices and the audio server add to the program's own delay, in
    // seconds, as the backend reports their latencies.
    double addedDelay() const noexcept {
        return playbackStartDacTime.load() - captureStartAdcTime.load();
    }

    // Playback restarts: the counts since restart begin again.
    void restartPlaybackCounts() noexcept {
        samplesPlayed.store(0, std::memory_order_relaxed);
        captureLeadMin.store(std::numeric_limits<std::int64_t>::max(), std::memory_order_relaxed);
        captureLeadMax.store(std::numeric_limits<std::int64_t>::min(), std::memory_order_relaxed);
    }

    // Everything that means the listener heard, or the history holds, a fault.
    std::uint64_t faults() const noexcept {
        return outputUnderflows.load() + inputOverflows.load() + playbackGaps.load() +
               captureDroppedSamples.load() + captureBehind.load() + captureSurplusBlocks.load() +
               lateEvents.load() + eventsDropped.load();
    }
};

}  // namespace brimvale
