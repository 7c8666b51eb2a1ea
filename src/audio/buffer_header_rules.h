#pragma once
// The rules every backend applies to the buffers and formats it is handed, so
// that the pump meets the same answers whichever stream it talks to: what
// prepare, unprepare and queueing check, on the thread that calls them, and
// which formats count as the stream format's shape. A backend adds only what
// its device itself cannot do (a rate it does not run at, whole blocks for a
// clock that moves whole blocks) and the closed-handle answer where its
// stream objects outlive close.

#include "audio/stream_layer.h"

namespace brimvale::header_rules {

// Mono signed 16-bit PCM with consistent rates; the rate itself is the device's to accept.
inline bool isWellFormedFormat(const StreamFormat& format) noexcept {
    return format.formatTag == kFormatPcm && format.channels == 1 && format.bitsPerSample == 16 &&
           format.blockAlign == sizeof(Sample) && format.samplesPerSecond != 0 &&
           format.averageBytesPerSecond == format.samplesPerSecond * format.blockAlign;
}

inline bool wellFormed(const BufferHeader& header) noexcept {
    return header.data != nullptr && header.bufferLength != 0 &&
           header.bufferLength % sizeof(Sample) == 0;
}

inline bool queued(const BufferHeader& header) noexcept {
    return header.queueState.load(std::memory_order_acquire) == kHeaderInQueue;
}

inline StreamResult prepare(BufferHeader& header) noexcept {
    if (!wellFormed(header)) return StreamResult::InvalidParameter;
    if (queued(header)) return StreamResult::StillQueued;
    header.flags |= kHeaderPrepared;
    return StreamResult::Ok;
}

inline StreamResult unprepare(BufferHeader& header) noexcept {
    if ((header.flags & kHeaderPrepared) == 0) return StreamResult::Ok;
    if (queued(header)) return StreamResult::StillQueued;
    header.flags &= ~kHeaderPrepared;
    return StreamResult::Ok;
}

// Whether header may be queued now; on Ok it is marked queued for the caller to push.
inline StreamResult markQueued(BufferHeader& header) noexcept {
    if (!wellFormed(header)) return StreamResult::InvalidParameter;
    if ((header.flags & kHeaderPrepared) == 0) return StreamResult::NotPrepared;
    if (queued(header)) return StreamResult::StillQueued;
    header.queueState.store(kHeaderInQueue, std::memory_order_relaxed);
    return StreamResult::Ok;
}

// Marks header queued and hands it to the audio callback's queue; when the
// queue is full the header is left as it was.
template <typename Queue>
StreamResult enqueue(BufferHeader& header, Queue& queue) noexcept {
    const std::uint32_t before = header.queueState.load(std::memory_order_relaxed);
    if (const StreamResult result = markQueued(header); result != StreamResult::Ok) return result;
    if (!queue.push(&header)) {
        header.queueState.store(before, std::memory_order_relaxed);
        return StreamResult::NoMemory;
    }
    return StreamResult::Ok;
}

// A buffer handed back by a closing stream counts as done, like one that finished.
inline void giveBack(BufferHeader& header) noexcept {
    header.queueState.store(kHeaderDone, std::memory_order_release);
}

inline std::uint32_t samplesOf(const BufferHeader& header) noexcept {
    return header.bufferLength / sizeof(Sample);
}

}  // namespace brimvale::header_rules
