#include "capture_pacing.h"

#include <thread>

namespace brimvale {

void CapturePacing::attachPlayback(BlockEventThread& events) noexcept {
    waiting_.store(false, std::memory_order_relaxed);
    playback_.store(&events, std::memory_order_seq_cst);
}

// Why no nudge reaches a playback that has gone: a nudge announces itself in
// nudging_ before it loads playback_, and this clears playback_ before it
// reads nudging_, all sequentially consistent. So either the nudge finds no
// playback, or this waits until the nudge is done.
void CapturePacing::detachPlayback() noexcept {
    playback_.store(nullptr, std::memory_order_seq_cst);
    while (nudging_.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

void CapturePacing::attachCapture() noexcept {
    filled_.store(0, std::memory_order_relaxed);
    inputStalled_.store(false, std::memory_order_relaxed);
    captureOpen_.store(true, std::memory_order_seq_cst);
}

void CapturePacing::detachCapture() noexcept {
    captureOpen_.store(false, std::memory_order_seq_cst);
    nudgePlayback();
}

void CapturePacing::bufferFilled() noexcept {
    filled_.fetch_add(1, std::memory_order_seq_cst);
    nudgePlayback();
}

void CapturePacing::setInputStalled(bool stalled) noexcept {
    if (inputStalled_.exchange(stalled, std::memory_order_seq_cst) != stalled && stalled) {
        nudgePlayback();
    }
}

bool CapturePacing::ready(std::uint64_t eventsBefore) const noexcept {
    return !captureOpen_.load(std::memory_order_seq_cst) ||
           inputStalled_.load(std::memory_order_seq_cst) ||
           filled_.load(std::memory_order_seq_cst) >= eventsBefore;
}

// The playback announces that it waits before it looks again, and the capture
// changes what it looks at before it checks for a waiter: one of the two sees
// the other, so no wait is left without its nudge.
bool CapturePacing::mayRun(std::uint64_t eventsBefore) noexcept {
    if (ready(eventsBefore)) return true;
    waiting_.store(true, std::memory_order_seq_cst);
    if (!ready(eventsBefore)) return false;
    waiting_.store(false, std::memory_order_relaxed);
    return true;
}

void CapturePacing::nudgePlayback() noexcept {
    if (!waiting_.exchange(false, std::memory_order_seq_cst)) return;
    nudging_.fetch_add(1, std::memory_order_seq_cst);
    if (BlockEventThread* events = playback_.load(std::memory_order_seq_cst)) events->nudge();
    nudging_.fetch_sub(1, std::memory_order_seq_cst);
}

}  // namespace brimvale
