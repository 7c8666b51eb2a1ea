#pragma once
// The buffer sizes asked of the sound server, and what it granted. Both
// directions wake the program a few tens of times a second: capture hands
// over input in fragments of half a block, and playback is asked for half a
// block at a time. The server's playback buffer holds the program's own two
// queued blocks, so nothing is buffered on top of the program's designed
// delay but what the sink itself keeps ahead of the listener.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace brimvale {

// Asked for with PA_STREAM_ADJUST_LATENCY: the whole latency of each
// direction, which the server splits between its device and the stream.
inline constexpr std::chrono::milliseconds kPlaybackTarget{80};
inline constexpr std::chrono::milliseconds kPlaybackRequest{20};
// Playback (re)starts as soon as this much is buffered: the program's queue
// is never deeper than its two blocks, so a larger start threshold could wait for ever.
inline constexpr std::chrono::milliseconds kPlaybackStartThreshold{20};
inline constexpr std::chrono::milliseconds kCaptureFragment{25};

// The attributes the server granted, in bytes, as read back after the stream
// became ready (and again after a move). Readable from any thread.
struct PulseBufferFigures {
    std::atomic<std::uint32_t> playbackMaxLength{0};
    std::atomic<std::uint32_t> playbackTarget{0};
    std::atomic<std::uint32_t> playbackPrebuffer{0};
    std::atomic<std::uint32_t> playbackRequest{0};
    std::atomic<std::uint32_t> captureMaxLength{0};
    std::atomic<std::uint32_t> captureFragment{0};
    // Sink and source latency as the server reports it after the start, in microseconds.
    std::atomic<std::int64_t> playbackLatencyUs{0};
    std::atomic<std::int64_t> captureLatencyUs{0};
};

}  // namespace brimvale
