/*
 * Keeps one pw_stream for a playback or capture class and joins the three threads that touch it.
 * openNode makes the stream under the connection's lock and waits for the loop thread to report an
 * agreed format or a failure. From then on, loop callbacks record failures and start the recovery,
 * while onProcess, on the data thread, passes buffer memory to the derived class's process. The
 * data thread finds the stream through the atomic processed_, not through stream_, which belongs
 * to the lock.
 */
#include "pipewire_stream_node.h"

#include <pipewire/keys.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/param.h>

#include <algorithm>
#include <array>

#include "audio/audio_thread_priority.h"
#include "pipewire_stream_rules.h"

namespace brimvale {

const pw_stream_events& PipewireStreamNode::events() noexcept {
    static const pw_stream_events table = [] {
        pw_stream_events made{};
        made.version = PW_VERSION_STREAM_EVENTS;
        made.state_changed = &onStateChanged;
        made.param_changed = &onParamChanged;
        made.process = &onProcess;
        return made;
    }();
    return table;
}

StreamResult PipewireStreamNode::openNode(std::uint32_t rate, bool active) noexcept {
    rate_ = rate;
    active_ = active;
    const PipewireConnection::Lock lock(connection_);
    pw_core* core = connection_.core();
    // core() is null until the daemon has answered, so opening fails at once while it is away.
    if (core == nullptr || !makeStream(core)) return StreamResult::DeviceError;
    // The lock is released while waiting, so the callbacks can run. established_ is still false,
    // so a failure now ends the wait instead of starting a retry.
    connection_.waitUntil([this] { return formatAgreed_ || failed_; },
                          pipewire_rules::kOpenTimeout);
    if (!formatAgreed_) {
        // Linked to nothing in time: no device of this direction, or a graph
        // too slow to count as answering.
        const bool refused = failed_;
        closing_ = true;
        dropStream();
        return refused ? StreamResult::DeviceError : StreamResult::NoDevice;
    }
    // From here a failure is recovered from rather than reported, and attaching lets the
    // connection tell this node of a lost daemon.
    established_ = true;
    connection_.attach(*this);
    return StreamResult::Ok;
}

void PipewireStreamNode::closeNode() noexcept {
    const PipewireConnection::Lock lock(connection_);
    // One hold of the lock covers all the steps, so no loop callback can start a retry between
    // them. Once the stream is dropped no process call runs, which both close methods rely on when
    // they take their buffers back.
    closing_ = true;
    connection_.detach(*this);
    retry_.cancel(connection_);
    dropStream();
    state_.expect(false);
}

void PipewireStreamNode::setActive(bool active) noexcept {
    const PipewireConnection::Lock lock(connection_);
    // Recorded even while there is no stream, as after a lost daemon, when there is nothing to
    // switch.
    active_ = active;
    if (stream_ != nullptr) pw_stream_set_active(stream_, active);
}

// Any former stream must be dropped before the call, as stream_ is overwritten.
bool PipewireStreamNode::makeStream(pw_core* core) noexcept {
    const bool playback = direction_ == pipewire_identity::Direction::Playback;
    stream_ = pw_stream_new(
        core, playback ? stream_identity::kPlaybackName : stream_identity::kCaptureName,
        pipewire_identity::streamProperties(direction_));
    if (stream_ == nullptr) return false;
    // Published before connecting, so that the first process call already finds it.
    processed_.store(stream_, std::memory_order_release);
    formatAgreed_ = false;
    // May still be set from the former stream's failure.
    failed_ = false;
    listener_ = spa_hook{};
    pw_stream_add_listener(stream_, &listener_, &events(), this);

    // The built format lies inside this storage, so it must last until pw_stream_connect has
    // returned.
    std::array<std::uint8_t, 512> storage{};
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage.data(), storage.size());
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_S16;
    info.rate = rate_;
    info.channels = 1;
    info.position[0] = SPA_AUDIO_CHANNEL_MONO;
    std::array<const spa_pod*, 1> params{
        spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    // Made active even when paused: the session manager links an inactive
    // stream only once it runs. It is paused once its format is agreed.
    const auto flags = static_cast<pw_stream_flags>(
        PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    // With PW_ID_ANY and autoconnect the session manager picks the device.
    if (pw_stream_connect(stream_, playback ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT, PW_ID_ANY,
                          flags, params.data(), params.size()) < 0) {
        dropStream();
        return false;
    }
    return true;
}

// Harmless without a stream. The listener goes first because destroying can report the unconnected
// state, which onStateChanged would take for a failure.
void PipewireStreamNode::dropStream() noexcept {
    if (stream_ == nullptr) return;
    // Destroying takes the stream off the data thread too: no process call follows.
    spa_hook_remove(&listener_);
    listener_ = spa_hook{};
    pw_stream_destroy(stream_);
    stream_ = nullptr;
    processed_.store(nullptr, std::memory_order_release);
    formatAgreed_ = false;
}

void PipewireStreamNode::onServerLost() noexcept {
    retry_.cancel(connection_);
    dropStream();
    // Marked after the drop: a late wake-up would clear the mark again through woke. onStreamLost
    // likewise runs when process no longer can.
    state_.lost();
    onStreamLost();
}

void PipewireStreamNode::onStateChanged(void* user, pw_stream_state, pw_stream_state state,
                                        const char*) noexcept {
    auto* self = static_cast<PipewireStreamNode*>(user);
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
        self->failed_ = true;
        // With the connection down, coreLost recovers all endpoints, so a retry of this stream
        // alone is left out.
        if (self->established_ && !self->closing_ && self->connection_.connected()) {
            // The stream alone failed: make it again on whatever is default then.
            self->state_.lost();
            self->onStreamLost();
            self->retryLater();
        }
    } else if (state == PW_STREAM_STATE_STREAMING) {
        // Reset once sound can flow, so a stream that connects and fails again does not count as
        // recovered.
        self->retry_.reset();
    }
    self->connection_.signal();
}

void PipewireStreamNode::onParamChanged(void* user, std::uint32_t id,
                                        const spa_pod* param) noexcept {
    auto* self = static_cast<PipewireStreamNode*>(user);
    if (id != SPA_PARAM_Format) return;
    const bool agreed = param != nullptr;
    // A null param withdraws the format. On the change to agreed, a stream that should be paused
    // is switched off, the step makeStream put off.
    if (agreed && !self->formatAgreed_ && !self->active())
        pw_stream_set_active(self->stream_, false);
    self->formatAgreed_ = agreed;
    self->connection_.signal();
}

void PipewireStreamNode::onProcess(void* user) noexcept {
    auto* self = static_cast<PipewireStreamNode*>(user);
    pw_stream* stream = self->processed_.load(std::memory_order_acquire);
    if (stream == nullptr) return;
    if (!self->raised_) {
        // The context's data thread carries every sample; where PipeWire's
        // own real-time module could not raise it (no RTKit on the session
        // bus), an ordinary thread on a loaded machine misses graph cycles.
        // Once, on its first wake-up.
        enterAudioPriority();
        self->raised_ = true;
    }
    // Noted before a buffer is sought: a wake-up without one still shows that the graph runs the
    // stream.
    self->state_.woke(pipewire_rules::steadyNs());
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream);
    if (buffer == nullptr) return;
    spa_data& data = buffer->buffer->datas[0];
    if (data.data != nullptr && data.chunk != nullptr) {
        const std::uint32_t capacity = data.maxsize / sizeof(Sample);
        if (self->direction_ == pipewire_identity::Direction::Playback) {
            std::uint32_t frames = capacity;
            // requested is the graph's wish in frames, zero when it has none. With two-byte
            // samples and a maxsize of 8192 the capacity is 4096 frames; a request for 1024 gives
            // 1024, and zero gives the full 4096.
            if (buffer->requested != 0 && buffer->requested < frames)
                frames = static_cast<std::uint32_t>(buffer->requested);
            self->process(static_cast<Sample*>(data.data), frames, capacity, stream);
            data.chunk->offset = 0;
            data.chunk->stride = sizeof(Sample);
            // In bytes, and it covers all the frames asked for, so process must fill every one,
            // with silence if need be.
            data.chunk->size = frames * sizeof(Sample);
        } else {
            const std::uint32_t offset = std::min(data.chunk->offset, data.maxsize);
            // Both values are clamped to the mapped memory, the offset first so that the
            // subtraction cannot wrap. With maxsize 4096, offset 1024 and size 4096, 3072 bytes
            // remain.
            const std::uint32_t bytes = std::min(data.chunk->size, data.maxsize - offset);
            auto* first = static_cast<Sample*>(SPA_PTROFF(data.data, offset, void));
            self->process(first, bytes / sizeof(Sample), capacity, stream);
        }
    }
    // Given back even when it had no usable memory, or the stream would run out of buffers.
    pw_stream_queue_buffer(stream, buffer);
}

}  // namespace brimvale
