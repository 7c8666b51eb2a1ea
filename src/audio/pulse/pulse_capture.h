#pragma once
// The native capture stream. It runs from open; while started, every fragment
// the server hands over goes to the shared capture part (capture_input.h),
// with the time the server says it was recorded; while stopped everything is
// dropped.
//
// When the connection or the stream fails, the buffer being filled is begun
// again on the stream made when the server is back, from the moment playback
// begins again.

#include <cstdint>

#include "audio/capture_input_stream.h"
#include "audio/stream_layer.h"
#include "pulse_stream_node.h"
#include "pulse_stream_shared.h"

struct pa_stream;

namespace brimvale {

class PulseCapture final : public CaptureInputStream, private PulseStreamNode {
public:
    // Opens the stream on the default source, running but not capturing.
    static StreamResult open(PulseCapture** stream, const StreamFormat& format,
                             const PulseStreamShared& shared) noexcept;

    StreamResult start() noexcept override;
    StreamResult close() noexcept override;

private:
    PulseCapture(const PulseStreamShared& shared, std::uint32_t sampleRate) noexcept
        : CaptureInputStream(shared.counters, &shared.startMark, sampleRate),
          PulseStreamNode(shared.connection, stream_identity::kCaptureName),
          shared_(shared) {
        sampleRate_ = sampleRate;
    }
    ~PulseCapture() = default;

    // Mainloop thread.
    void onServerLost() noexcept override;
    bool connectStream(pa_stream* stream) noexcept override;
    void onStreamState(pa_stream* stream) noexcept override;
    void onStreamAttributes(pa_stream* stream) noexcept override;
    void readAll(pa_stream* stream) noexcept;
    void readBack() noexcept;
    static void onReadable(pa_stream* stream, std::size_t bytes, void* user) noexcept;
    static void onOverflow(pa_stream* stream, void* user) noexcept;

    PulseStreamShared shared_;
    // The mainloop thread's (or the opener's and closer's, holding the lock).
    bool established_ = false;
};

}  // namespace brimvale
