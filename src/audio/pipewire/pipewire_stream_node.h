#pragma once
// One pw_stream of the program's format on the daemon's default device of its
// direction, and its life on the connection: made when opened, made anew on
// the new core after the daemon comes back, and made again after a pause
// when the stream alone fails (its node destroyed, say). The session manager
// links it and moves it between devices; the stream itself only asks for the
// program's format and one block per wake-up.
//
// The process callback runs on the context's data thread (real time): it
// only moves samples and posts events, in the subclass's process().

#include <pipewire/stream.h>
#include <spa/utils/hook.h>

#include <atomic>
#include <cstdint>

#include "audio/stream_layer.h"
#include "pipewire_connection.h"
#include "pipewire_identity.h"
#include "pipewire_link_state.h"

namespace brimvale {

class PipewireStreamNode : protected PipewireEndpoint {
protected:
    PipewireStreamNode(PipewireConnection& connection, PipewireDirectionState& state,
                       pipewire_identity::Direction direction) noexcept
        : PipewireEndpoint(connection), state_(state), direction_(direction) {}
    ~PipewireStreamNode() = default;

    // Makes the stream and waits until the graph has agreed its format; on
    // success it lives on the connection until closeNode. Caller's thread.
    StreamResult openNode(std::uint32_t rate, bool active) noexcept;
    // Takes the stream off the graph: afterwards no process call runs or follows.
    void closeNode() noexcept;
    // Whether the graph runs the stream (playback's pause and restart).
    void setActive(bool active) noexcept;
    bool active() const noexcept { return active_.load(std::memory_order_relaxed); }

    // Data thread: frames is what the graph asks for (playback) or brings
    // (capture) this cycle, at data.
    virtual void process(Sample* data, std::uint32_t frames, std::uint32_t capacity,
                         pw_stream* stream) noexcept = 0;
    // Loop thread: the stream is gone (the daemon went away, or it failed).
    virtual void onStreamLost() noexcept {}

    PipewireDirectionState& state_;

private:
    void onServerLost() noexcept override;
    bool makeStream(pw_core* core) noexcept override;
    void dropStream() noexcept override;
    static void onStateChanged(void* user, pw_stream_state old, pw_stream_state state,
                               const char* error) noexcept;
    static void onParamChanged(void* user, std::uint32_t id, const spa_pod* param) noexcept;
    static void onProcess(void* user) noexcept;
    static const pw_stream_events& events() noexcept;

    pipewire_identity::Direction direction_;
    std::uint32_t rate_ = 0;
    std::atomic<bool> active_{false};
    // The loop thread's (or the opener's and closer's, holding the lock).
    pw_stream* stream_ = nullptr;
    std::atomic<pw_stream*> processed_{nullptr};  // stream_, as the data thread reads it
    bool raised_ = false;                         // the data thread's priority (data thread)
    spa_hook listener_{};
    bool formatAgreed_ = false;
    bool failed_ = false;
    bool established_ = false;  // opened once: failures are retried
};

}  // namespace brimvale
