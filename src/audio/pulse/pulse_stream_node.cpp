/*
 * Makes, awaits and drops the one libpulse stream of a node, leaving the direction's own setup to
 * connectStream. makeReady builds on makeStream and blocks until the server settles the stream's
 * state, while libpulse's callbacks are passed on to the derived class. The lock is held
 * throughout, except while waitUntil lets the mainloop run.
 */
#include "pulse_stream_node.h"

#include <pulse/context.h>
#include <pulse/stream.h>

#include "pulse_identity.h"
#include "pulse_stream_rules.h"

namespace brimvale {

StreamResult PulseStreamNode::makeReady(pa_context* context) noexcept {
    StreamResult result = StreamResult::Ok;
    if (!makeStream(context)) {
        result = StreamResult::DeviceError;
    } else {
        connection_.waitUntil(
            [this] {
                // A stream still being created also counts as good, so ready is tested separately;
                // without that the wait could end only by failure or timeout.
                return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)) ||
                       pa_stream_get_state(stream_) == PA_STREAM_READY;
            },
            pulse_rules::kOpenTimeout);
        if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
            result = PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))
                         ? StreamResult::DeviceError  // the server answers too slowly
                         : pulse_rules::fromServerError(pa_context_errno(context));
        }
    }
    if (result != StreamResult::Ok) {
        // Set before the drop, so that onStreamState no longer takes a failing stream for one to
        // retry.
        closing_ = true;
        dropStream();
    }
    return result;
}

bool PulseStreamNode::makeStream(pa_context* context) noexcept {
    const pa_sample_spec samples = pulse_rules::serverSampleFormat(sampleRate_);
    pa_proplist* properties = pulse_identity::streamProperties(mediaName_);
    stream_ = pa_stream_new_with_proplist(context, mediaName_, &samples, nullptr, properties);
    pa_proplist_free(properties);
    if (stream_ == nullptr) return false;
    pa_stream_set_state_callback(stream_, &onState, this);
    pa_stream_set_buffer_attr_callback(stream_, &onAttributes, this);
    // A move to another device can change the buffer sizes too, so it takes the same path.
    pa_stream_set_moved_callback(stream_, &onAttributes, this);
    if (!connectStream(stream_)) {
        dropStream();
        return false;
    }
    return true;
}

// Safe to repeat: makeReady calls it again after makeStream has already dropped a stream that
// failed to connect.
void PulseStreamNode::dropStream() noexcept {
    if (stream_ == nullptr) return;
    // Every callback either direction sets: none runs for a stream that is gone.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_overflow_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_set_buffer_attr_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
    // Only a stream being created or ready can be disconnected; a failed one just loses its
    // reference.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

void PulseStreamNode::onState(pa_stream* stream, void* user) noexcept {
    static_cast<PulseStreamNode*>(user)->onStreamState(stream);
}

void PulseStreamNode::onAttributes(pa_stream* stream, void* user) noexcept {
    static_cast<PulseStreamNode*>(user)->onStreamAttributes(stream);
}

}  // namespace brimvale
