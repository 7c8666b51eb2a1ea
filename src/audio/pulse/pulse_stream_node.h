#pragma once
// One pa_stream of the program's format on the connection, as both
// directions make and drop it: named and labelled as the program, with its
// state and buffer changes reported to the direction, made anew on the new
// context when the server is back (see audio/server_endpoint.h). A
// direction adds its own data callbacks and connects the stream.

#include <cstdint>

#include "audio/stream_identity.h"
#include "audio/stream_layer.h"
#include "pulse_connection.h"

struct pa_stream;

namespace brimvale {

class PulseStreamNode : public PulseEndpoint {
protected:
    // mediaName: how mixers list the stream (stream_identity.h).
    PulseStreamNode(PulseConnection& connection, const char* mediaName) noexcept
        : PulseEndpoint(connection), mediaName_(mediaName) {}
    ~PulseStreamNode() = default;

    // On open, holding the lock: makes the stream on context and waits until
    // the server has it ready. On failure the stream is dropped and the node
    // closing, so nothing makes it again.
    StreamResult makeReady(pa_context* context) noexcept;

    // Mainloop thread, or a holder of the lock.
    bool makeStream(pa_context* context) noexcept final;
    void dropStream() noexcept final;

    // The direction's data callbacks on the new stream, and its connect;
    // false when the connect failed.
    virtual bool connectStream(pa_stream* stream) noexcept = 0;
    // The stream's state changed (mainloop thread).
    virtual void onStreamState(pa_stream* stream) noexcept = 0;
    // The server changed the stream's buffer or moved it to another device.
    virtual void onStreamAttributes(pa_stream* stream) noexcept = 0;

    std::uint32_t sampleRate_ = 0;
    // The mainloop thread's (or the opener's and closer's, holding the lock).
    pa_stream* stream_ = nullptr;

private:
    static void onState(pa_stream* stream, void* user) noexcept;
    static void onAttributes(pa_stream* stream, void* user) noexcept;

    const char* mediaName_;
};

}  // namespace brimvale
