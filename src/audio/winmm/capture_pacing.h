#pragma once
// Keeps the pump from running ahead of the input. The pump takes a capture
// buffer on every playback block-done event, so the playback device's clock
// sets its pace; a device clock a little faster than the input's (Wine's runs
// 221 samples per 10 ms at 22050 Hz, 0.23 % fast) has the pump take capture
// buffers before they are full, and so put stale sound into what is heard
// and kept, while the device ends up dropping the sound it was given too
// much of. Here the playback holds a block-done event back until the capture
// has filled as many buffers as events went before it: the pump's first event
// reads the buffer it left unqueued, and each later one the next buffer filled.
// A device that is fast then runs short instead, which a sound server's own
// buffer rides out.
//
// The capture counts the buffers it fills and nudges the waiting playback's
// event thread. If the input stops altogether (a device gone quiet), the
// capture says so after a while and the events run on the device's clock
// alone, as they would without this.
//
// Lives in the backend for the whole run; the streams attach and detach.

#include <atomic>
#include <cstdint>

#include "audio/block_event_thread.h"

namespace brimvale {

class CapturePacing {
public:
    // The playback, when it opens and before it closes. Detach waits out a
    // nudge in progress, so the event thread may go once it returns.
    void attachPlayback(BlockEventThread& events) noexcept;
    void detachPlayback() noexcept;

    // The capture, when it opens and before it closes. Counting starts at open.
    void attachCapture() noexcept;
    void detachCapture() noexcept;

    // The capture thread: a caller's buffer is full; or the input has stalled
    // (no device buffer for a while) or flows again.
    void bufferFilled() noexcept;
    void setInputStalled(bool stalled) noexcept;

    // The playback's event thread: whether the event that follows
    // eventsBefore earlier ones may run. If not, the playback is nudged once
    // it may.
    bool mayRun(std::uint64_t eventsBefore) noexcept;

private:
    bool ready(std::uint64_t eventsBefore) const noexcept;
    void nudgePlayback() noexcept;

    std::atomic<BlockEventThread*> playback_{nullptr};
    std::atomic<int> nudging_{0};  // capture-thread nudges under way
    std::atomic<bool> captureOpen_{false};
    std::atomic<bool> inputStalled_{false};
    std::atomic<std::uint64_t> filled_{0};
    std::atomic<bool> waiting_{false};  // the playback holds an event back
};

}  // namespace brimvale
