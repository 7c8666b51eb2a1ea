#pragma once
// What every live capture stream does with the input its device hands over,
// whatever the device: the queue of buffers the pump lends, filling them in
// order, where capture begins after a start, what happens when input comes
// late or runs ahead, and giving every buffer back on close. A backend keeps
// only its device glue and calls take() with each piece of input.
//
// Input goes first into a ring of its own, and a queued buffer is filled from
// it, whole, once a block of input has come. So a device that hands input over
// in pieces of any size, at any rhythm, fills the buffers the same way.
//
// Late input (the pump comes for a buffer whose block has not all come):
// the pump gets that buffer filled with silence at once and goes on, and the
// input, when it comes, fills the next buffer. One block of silence is heard
// and kept, counted in captureBehind; nothing partly filled or stale is ever
// read, and the output keeps its rhythm. The input then sits one block longer
// in the ring: what a server that hands input over in bursts needs, so a burst
// costs one slip, not one per burst.
//
// Input running ahead (a capture clock faster than the playback's, or the
// cushion a late start left): by design a block of input waits when the pump
// takes a buffer, the one it takes next time. When for a long while a second
// whole block waited every time, that block is only delay; the oldest block
// in the ring is dropped, counted in captureSurplusBlocks. A burst rhythm keeps the low point under
// a block, so it never drops anything; a drift of 1000 ppm drops one block in about 40 s.
//
// Input the ring has no room for (the pump has taken no buffer for longer than
// the ring holds, or many late blocks have each left a block more waiting):
// the oldest input goes, counted in captureDroppedSamples. Buffers are filled
// from the oldest end, so the pump meets the gap between two whole blocks.
//
// Threads: take() and fillQueued() on the device's thread (one at a time);
// prepare, unprepare, addBuffer, start and stop on the pump's; giveBackAll
// once the device's thread has stopped. Nothing here waits, locks or allocates.

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "audio/live_stream_counters.h"
#include "audio/playback_start_mark.h"
#include "audio/stream_layer.h"

namespace brimvale {

class CaptureInput {
public:
    // startMark, when given, is where playback says it began taking blocks:
    // capture keeps nothing that reached its device before it. Without one,
    // capture keeps everything from the moment of start.
    CaptureInput(LiveStreamCounters& counters, PlaybackStartMark* startMark,
                 std::uint32_t sampleRate) noexcept
        : counters_(counters), startMark_(startMark), sampleRate_(double(sampleRate)) {}
    CaptureInput(const CaptureInput&) = delete;
    CaptureInput& operator=(const CaptureInput&) = delete;

    // --- The pump's side ---
    StreamResult prepareHeader(BufferHeader& header) noexcept;
    // While capturing, the buffer the pump comes for next is handed back at
    // once: filled with input when its block has come, with silence otherwise.
    // Any other queued buffer answers StillQueued.
    StreamResult unprepareHeader(BufferHeader& header) noexcept;
    StreamResult addBuffer(BufferHeader& header) noexcept;
    // now is the device's time of the start, in the clock take() is told times in.
    void start(double now) noexcept;
    void stop() noexcept;
    // The device's thread, after its stream was lost and made again while
    // capturing: capture begins afresh where playback (made again too) marks.
    void resume(double now) noexcept;
    bool capturing() const noexcept { return capturing_.load(std::memory_order_acquire); }

    // --- The device's side ---
    // frames samples of input (null: a hole, taken as silence), the first of
    // them reached the device at firstTime (NaN when the device does not say),
    // handed over at now. Returns the number of buffers filled by it.
    int take(const Sample* input, std::size_t frames, double firstTime, double now) noexcept;
    // Fills queued buffers from input already taken; for a device whose buffers
    // are queued after its input came. Returns the number of buffers filled.
    int fillQueued() noexcept;
    // The device reports input it lost itself.
    void countOverflow() noexcept;

    // Once nothing calls take() any more: every buffer queued counts as done.
    void giveBackAll() noexcept;

    // The pump's side: buffers it has taken back unfilled since open.
    std::uint64_t takenBackUnfilled() const noexcept { return takenBackUnfilled_; }

    // Input is kept for the pump up to this much; beyond it the oldest is
    // dropped, counted, so a buffer never holds a jump.
    static constexpr std::size_t kRingSamples = 16384;  // 0.74 s
    // Input reaches the program well within this after it reached the device,
    // and playback begins well within this after capture has started.
    static constexpr double kLongestSkipSeconds = 0.5;
    // Buffers taken in a row with a spare block of input waiting before one
    // block counts as surplus delay: 20 s.
    static constexpr std::uint32_t kSurplusAfterBuffers = 500;

private:
    // A queued buffer, at its entry's number modulo kQueueCapacity. The
    // length is read when the buffer is queued: until the device side has
    // claimed the entry, the pump may take the buffer back and queue it
    // again, so the device side reads nothing of the header before that.
    struct Entry {
        std::atomic<BufferHeader*> header{nullptr};
        std::atomic<std::uint32_t> length{0};
    };

    // Device side.
    void admit(const Sample* input, std::size_t frames) noexcept;
    bool resolveStart(const Sample*& input, std::size_t& frames, double firstTime,
                      double now) noexcept;
    void hold(const Sample* input, std::size_t frames, double firstTime) noexcept;
    void dropSurplus() noexcept;
    // Pump side: after each buffer taken with input in it.
    void watchSurplus(const BufferHeader& header) noexcept;
    void discardOldest(std::size_t count) noexcept;
    void copyOut(Sample* to, std::size_t count) noexcept;
    BufferHeader* queuedAt(std::uint64_t index) const noexcept {
        return entries_[index % kQueueCapacity].header.load(std::memory_order_relaxed);
    }

    LiveStreamCounters& counters_;
    PlaybackStartMark* const startMark_;
    const double sampleRate_;

    // Entries the pump has added and not yet taken back. An entry the pump
    // took back unfilled leaves nothing behind for the device thread to clear
    // away, so however long that thread stalls, the pump can queue again.
    static constexpr std::size_t kQueueCapacity = 16;
    std::array<Entry, kQueueCapacity> entries_{};
    std::atomic<std::uint64_t> added_{0};  // entries added: the pump writes, the device reads
    std::atomic<bool> capturing_{false};
    // Set by start: input that reached the device before playback began
    // taking blocks is not kept. startTime_ is the device's time of the start.
    std::atomic<bool> startPending_{false};
    std::atomic<double> startTime_{0.0};
    std::atomic<std::uint32_t> startGeneration_{0};
    // Entries are numbered in the order they were added. An entry
    // belongs to whichever side moves this past its number first: the device
    // thread to fill it, or the pump to take it back unfilled.
    std::atomic<std::uint64_t> nextClaim_{0};
    // Input in the ring after the device thread's last turn, and the pump's
    // finding that a block of it is only delay.
    std::atomic<std::size_t> ringWaiting_{0};
    std::atomic<bool> surplusFound_{false};

    // The pump's alone.
    std::uint64_t retired_ = 0;   // entries the pump has taken back
    std::uint32_t spareRun_ = 0;  // buffers in a row taken with a spare block waiting
    std::uint64_t takenBackUnfilled_ = 0;

    // The device thread's alone.
    std::array<Sample, kRingSamples> ring_{};
    std::size_t ringStart_ = 0;
    std::size_t ringCount_ = 0;
    std::size_t surplusDebt_ = 0;  // input still to drop for a surplus block
    std::uint32_t seenGeneration_ = 0;
    // Input held while capture waits to learn where playback began.
    std::array<Sample, kRingSamples> held_{};
    std::size_t heldCount_ = 0;
    double heldFirstTime_ = std::nan("");
};

}  // namespace brimvale
