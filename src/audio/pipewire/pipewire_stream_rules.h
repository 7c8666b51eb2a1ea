#pragma once
// What both PipeWire streams share: the format check, the one block each
// wake-up asks for, and how long an open waits for the graph.

#include <pipewire/stream.h>

#include <chrono>
#include <cstdint>

#include "audio/buffer_header_rules.h"
#include "audio/stream_layer.h"

namespace brimvale::pipewire_rules {

// One block per wake-up: each direction wakes about 25 times a second.
inline constexpr const char* kNodeLatency = "882/22050";
static_assert(kBlockSamples == 882 && kSampleRate == 22050, "kNodeLatency names one block");

// Both streams in one group: the graph then runs them, and the devices they
// are linked to, from one driver, in lockstep. Devices on graphs of their own
// would let one direction drift a wake-up ahead of the other whenever a
// driver catches up after a stall.
inline constexpr const char* kNodeGroup = "brimvale";

// How long an open waits for the session manager to link the stream and
// agree its format: a graph slower than this counts as not answering.
inline constexpr std::chrono::milliseconds kOpenTimeout{3000};

// A stream expected to run that has not been woken for this long carries no
// sound: its node or device is gone, or the graph has stopped.
inline constexpr std::chrono::milliseconds kSilentBound{500};

// The stream format's shape; the rate is taken as given, PipeWire's adapter
// converting it to the graph's.
inline bool isStreamFormat(const StreamFormat& format) noexcept {
    return header_rules::isWellFormedFormat(format);
}

inline std::int64_t steadyNs() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The graph cycle a wake-up belongs to, in seconds of the monotonic clock
// (the graph's own, and the steady clock's); now when the graph gives none.
inline double cycleSeconds(std::uint64_t cycleNs) noexcept {
    return double(cycleNs != 0 ? static_cast<std::int64_t>(cycleNs) : steadyNs()) / 1e9;
}

// How long what a stream hands over takes to reach its device, or came from it.
inline double delaySeconds(const pw_time& time) noexcept {
    if (time.rate.denom == 0) return 0.0;
    return double(time.delay) * time.rate.num / time.rate.denom;
}

}  // namespace brimvale::pipewire_rules
