#pragma once
// What every live playback stream does with a buffer that has finished
// playing: marks it done, posts it with the time it finished to the
// block-event thread, and there hands it to the stream's notification
// callback, counting events that waited too long. The audio side never runs
// the pump: stream operations are not allowed there, and the pump may take
// longer than an audio callback should.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "audio/block_event_thread.h"
#include "audio/live_stream_counters.h"
#include "audio/stream_layer.h"

namespace brimvale {

// An event handled later than this after its buffer finished is counted late:
// half a block, most of its margin once the device's own period is taken off.
inline constexpr std::chrono::milliseconds kLateEventBound{20};

class BlockDoneRelay {
public:
    explicit BlockDoneRelay(LiveStreamCounters& counters) noexcept : counters_(counters) {}
    BlockDoneRelay(const BlockDoneRelay&) = delete;
    BlockDoneRelay& operator=(const BlockDoneRelay&) = delete;

    // Starts the event thread; each posted buffer becomes one
    // callback(stream, BlockDone, instance, header, 0). False if no thread could be made.
    bool start(PlaybackStream* stream, PlaybackCallback callback, std::uintptr_t instance) noexcept;
    // Ends the event thread (see BlockEventThread::stop).
    void stop() noexcept { events_.stop(); }

    // The audio side, one thread at a time: finished has played out, and
    // samplesPlayed is the count played since restart up to its end. False
    // when the event thread's queue was full and the event is lost.
    bool post(BufferHeader& finished, std::int64_t samplesPlayed) noexcept;

    // The notification callback on the caller's thread (Opened, Closed).
    void notify(StreamMessage message) noexcept { callback_(stream_, message, instance_, 0, 0); }

    static std::int64_t nowNs() noexcept;

private:
    static void deliver(PlaybackStream* stream, StreamMessage message, std::uintptr_t instance,
                        std::uintptr_t param1, std::uintptr_t param2);

    // More than the event thread's queue holds, so a post time is never
    // overwritten before its event is handled.
    static constexpr std::size_t kPostTimes = 128;

    LiveStreamCounters& counters_;
    BlockEventThread events_;
    PlaybackStream* stream_ = nullptr;
    PlaybackCallback callback_ = nullptr;
    std::uintptr_t instance_ = 0;
    std::array<std::atomic<std::int64_t>, kPostTimes> postTimes_{};
    std::uint64_t posted_ = 0;     // the audio side's
    std::uint64_t delivered_ = 0;  // the event thread's
};

}  // namespace brimvale
