#pragma once
// The native playback stream. The server asks for sound as its buffer empties;
// the queued buffers go to it back to back as far as it has room, and the
// server's buffer holds the program's two queued blocks. A buffer counts as
// finished when the server has taken its last sample from that buffer to
// play, which the server's own requests tell: it asks to be kept filled to
// its target, so what it has asked for in all, less the target, is how far it
// has played. Each finished buffer goes to the shared block-done relay;
// libpulse's callbacks never run the pump.
//
// When the connection or the stream fails, the buffers not yet finished are
// kept in order and played first on the stream made when the server is back.

#include <pulse/mainloop-api.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "audio/playback_queue.h"
#include "audio/played_list.h"
#include "audio/ruled_playback_stream.h"
#include "audio/stream_layer.h"
#include "pulse_stream_node.h"
#include "pulse_stream_shared.h"

struct pa_stream;

namespace brimvale {

class PulsePlayback final : public RelayedPlaybackStream, private PulseStreamNode {
public:
    // Opens the stream on the default sink, running; delivers Opened before returning.
    static StreamResult open(PulsePlayback** stream, const StreamFormat& format,
                             PlaybackCallback callback, std::uintptr_t instance,
                             const PulseStreamShared& shared) noexcept;

    StreamResult pause() noexcept override;
    StreamResult restart() noexcept override;
    StreamResult write(BufferHeader& header) noexcept override;
    StreamResult close() noexcept override;

private:
    PulsePlayback(PlaybackCallback callback, std::uintptr_t instance,
                  const PulseStreamShared& shared) noexcept;
    ~PulsePlayback() = default;

    // Mainloop thread.
    void onServerLost() noexcept override;
    bool connectStream(pa_stream* stream) noexcept override;
    void onStreamState(pa_stream* stream) noexcept override;
    void onStreamAttributes(pa_stream* stream) noexcept override;
    void keepUnfinished() noexcept;
    void feed() noexcept;
    BufferHeader* nextKept() noexcept;
    void markStart(std::int64_t playedUpTo) noexcept;
    void readBack() noexcept;
    static void onWritable(pa_stream* stream, std::size_t bytes, void* user) noexcept;
    static void onUnderflow(pa_stream* stream, void* user) noexcept;
    static void onWake(pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t flags,
                       void* user) noexcept;

    static constexpr std::size_t kKeptCapacity =
        PlaybackQueue::kCapacity + PlayedList::kCapacity + 1;

    PlaybackCallback callback_;
    std::uintptr_t instance_;
    PulseStreamShared shared_;
    PlaybackQueue queue_;  // write -> mainloop thread, pushed to the server there
    int wakeFd_ = -1;      // write -> mainloop thread: new buffers queued
    // Set by the mainloop thread when the server had room and the queue was
    // empty: only then does a write need to wake it. Otherwise the server's
    // next request comes first, and a wake-up per block would be wasted.
    std::atomic<bool> starved_{true};
    std::atomic<bool> paused_{false};
    // Set by restart and by a reconnect: the first sound the server takes
    // after it marks where capture begins.
    std::atomic<bool> restartPending_{false};

    // The mainloop thread's (or the opener's and closer's, holding the lock).
    pa_io_event* wake_ = nullptr;
    std::int64_t position_ = 0;       // samples given to the current stream
    std::int64_t targetSamples_ = 0;  // the server's buffer target
    // Wholly given to the server, not yet played; due at the stream position
    // after its last sample.
    PlayedList sent_;
    // Unfinished buffers of a lost stream, oldest first, to be sent before the queue.
    std::array<BufferHeader*, kKeptCapacity> kept_{};
    std::size_t keptCount_ = 0;
    std::size_t keptNext_ = 0;
    bool streaming_ = false;
};

}  // namespace brimvale
