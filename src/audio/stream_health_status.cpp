/*
 * Polls the backend's stream health and returns a status text only when it has changed, otherwise
 * an empty view.
 */
#include "stream_health_status.h"

#include "audio_devices.h"

namespace brimvale {

std::string_view StreamHealthStatus::poll() noexcept {
    if (!running_ || source_ == nullptr) return {};
    const StreamHealth now = source_->streamHealth();
    if (now == shown_) return {};
    shown_ = now;
    switch (now) {
        case StreamHealth::PlaybackLost: return AudioDevices::kCantOpenWaveOut;
        case StreamHealth::CaptureLost: return AudioDevices::kCantOpenWaveIn;
        case StreamHealth::Flowing: break;
    }
    // Sound flows again, so the greeting replaces the loss text.
    return greeting_;
}

}  // namespace brimvale
