/*
 * Keeps one slot per stream operation for an armed failure and hands the failure out when its call
 * comes round. The slot is found by the operation's enum value; arming fills it, and each take
 * counts it down until the failure goes out and the slot is empty again. Nothing here locks.
 */
#include "fault_injection.h"

#include <algorithm>

namespace brimvale {

std::string_view simulatedOperationName(SimulatedOperation operation) noexcept {
    using Operation = SimulatedOperation;
    switch (operation) {
        case Operation::OpenPlayback: return "OpenPlayback";
        case Operation::PausePlayback: return "PausePlayback";
        case Operation::RestartPlayback: return "RestartPlayback";
        case Operation::PreparePlaybackHeader: return "PreparePlaybackHeader";
        case Operation::UnpreparePlaybackHeader: return "UnpreparePlaybackHeader";
        case Operation::WritePlayback: return "WritePlayback";
        case Operation::ClosePlayback: return "ClosePlayback";
        case Operation::OpenCapture: return "OpenCapture";
        case Operation::PrepareCaptureHeader: return "PrepareCaptureHeader";
        case Operation::UnprepareCaptureHeader: return "UnprepareCaptureHeader";
        case Operation::AddCaptureBuffer: return "AddCaptureBuffer";
        case Operation::StartCapture: return "StartCapture";
        case Operation::StopCapture: return "StopCapture";
        case Operation::CloseCapture: return "CloseCapture";
    }
    return "?";
}

void FaultInjection::failNext(SimulatedOperation operation, StreamResult result,
                              int skipCalls) noexcept {
    // A negative count would read as none pending, so it is raised to 0, which fails the very next
    // call.
    pending_[static_cast<int>(operation)] = Pending{std::max(skipCalls, 0), result};
}

StreamResult FaultInjection::take(SimulatedOperation operation) noexcept {
    Pending& failure = pending_[static_cast<int>(operation)];
    if (failure.callsToSkip < 0) return StreamResult::Ok;
    // Armed with skipCalls 2, the first two calls leave 1 and then 0 and pass; the third fails.
    if (failure.callsToSkip > 0) {
        --failure.callsToSkip;
        return StreamResult::Ok;
    }
    const StreamResult result = failure.result;
    // The result is copied out first, since emptying the slot wipes it.
    failure = Pending{};
    return result;
}

}  // namespace brimvale
