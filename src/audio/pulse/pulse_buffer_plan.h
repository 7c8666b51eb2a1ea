#pragma once
// The buffer sizes asked of the sound server, and what it granted. Both
// directions wake the program a few tens of times a second: capture hands
// over input in fragments of about half a block, and playback is asked for a
// block at a time (half a block on PipeWire's pulse server, below). The
// server's playback buffer holds the program's own two queued blocks, so
// nothing is buffered on top of the program's designed delay but what the
// sink itself keeps ahead of the listener.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

namespace brimvale {

// Which server answers the protocol: the playback request suits each differently.
enum class PulseServerKind { PulseAudio, PipewirePulse };

// PipeWire's pulse server names itself "PulseAudio (on PipeWire x.y.z)".
inline PulseServerKind pulseServerNamed(std::string_view serverName) noexcept {
    return serverName.find("PipeWire") != std::string_view::npos ? PulseServerKind::PipewirePulse
                                                                 : PulseServerKind::PulseAudio;
}

// A block per request on PulseAudio: half the playback wake-ups of half-block
// requests, about an eighth less CPU for the program, the same delay. PipeWire's
// pulse server stops asking for good after an underrun when requests are
// 30 ms or more, so it is asked for half a block.
inline constexpr std::chrono::milliseconds playbackRequestOn(PulseServerKind server) noexcept {
    return server == PulseServerKind::PipewirePulse ? std::chrono::milliseconds{20}
                                                    : std::chrono::milliseconds{40};
}

// Asked for with PA_STREAM_ADJUST_LATENCY, under which the server gives the
// sink's own buffer half of what the target leaves beyond two requests (20 ms
// here). The target grows with the request so that the sink keeps that
// latency: a block-sized request within an 80 ms target left the sink none,
// and the server burnt a fifth of a core refilling it and still dropped sound.
inline constexpr std::chrono::milliseconds kTargetBeyondRequests{40};
inline constexpr std::chrono::milliseconds playbackTargetOn(PulseServerKind server) noexcept {
    return kTargetBeyondRequests + 2 * playbackRequestOn(server);
}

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
