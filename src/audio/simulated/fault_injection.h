#pragma once
// Failures a test arms on the simulated device: any stream operation can be
// made to fail once, after a number of calls that still succeed.

#include <array>
#include <string_view>

#include "audio/stream_layer.h"

namespace brimvale {

// Every stream operation, named by stream.
enum class SimulatedOperation : int {
    OpenPlayback,
    PausePlayback,
    RestartPlayback,
    PreparePlaybackHeader,
    UnpreparePlaybackHeader,
    WritePlayback,
    ClosePlayback,
    OpenCapture,
    PrepareCaptureHeader,
    UnprepareCaptureHeader,
    AddCaptureBuffer,
    StartCapture,
    StopCapture,
    CloseCapture,
};
inline constexpr int kSimulatedOperationCount = 14;

std::string_view simulatedOperationName(SimulatedOperation operation) noexcept;

// One pending failure per operation. Not thread-safe: the device calls it under its lock.
class FaultInjection {
public:
    // The call of operation that comes after skipCalls further calls of it
    // returns result; a new failure for the same operation replaces the old.
    void failNext(SimulatedOperation operation, StreamResult result, int skipCalls) noexcept;

    // Called once per call of operation: the armed result if this is the call, else Ok.
    StreamResult take(SimulatedOperation operation) noexcept;

private:
    struct Pending {
        int callsToSkip = -1;  // -1: none pending
        StreamResult result = StreamResult::Ok;
    };
    std::array<Pending, kSimulatedOperationCount> pending_{};
};

}  // namespace brimvale
