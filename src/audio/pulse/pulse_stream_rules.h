#pragma once
// What both native streams share: the format check, the server's sample
// format for the stream format, and what a failed open means.

#include <pulse/def.h>
#include <pulse/error.h>
#include <pulse/sample.h>

#include <chrono>
#include <cstdint>

#include "audio/buffer_header_rules.h"
#include "audio/stream_layer.h"

namespace brimvale::pulse_rules {

// How long an open waits for the server to make the stream: a server that
// answers slower than this counts as not answering.
inline constexpr std::chrono::milliseconds kOpenTimeout{3000};

// The stream format's shape; the rate is the server's to accept or refuse.
inline bool isStreamFormat(const StreamFormat& format) noexcept {
    return header_rules::isWellFormedFormat(format);
}

// Mono signed 16-bit little-endian at rate, as the server names a stream's samples.
inline pa_sample_spec serverSampleFormat(std::uint32_t rate) noexcept {
    return pa_sample_spec{PA_SAMPLE_S16LE, rate, 1};
}

inline std::uint32_t bytesFor(std::chrono::milliseconds duration, std::uint32_t rate) noexcept {
    return static_cast<std::uint32_t>(std::int64_t{duration.count()} * rate / 1000) *
           sizeof(Sample);
}

// The server's error for a stream that failed to open.
inline StreamResult fromServerError(int error) noexcept {
    switch (error) {
        case PA_ERR_NOENTITY: return StreamResult::NoDevice;
        case PA_ERR_NOTSUPPORTED:
        case PA_ERR_INVALID: return StreamResult::BadFormat;
        default: return StreamResult::DeviceError;
    }
}

inline double steadySeconds() noexcept {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace brimvale::pulse_rules
