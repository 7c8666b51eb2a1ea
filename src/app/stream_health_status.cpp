/*
 * Turns a change of stream health into the status line's next text, remembering the health last
 * answered so that a lasting state is reported once.
 */
#include "stream_health_status.h"

#include "audio/audio_devices.h"

namespace brimvale {

std::string_view StreamHealthStatus::poll(StreamHealth now) noexcept {
    if (!running_ || now == shown_) return {};
    shown_ = now;
    switch (now) {
        case StreamHealth::PlaybackLost: return AudioDevices::kCantOpenWaveOut;
        case StreamHealth::CaptureLost: return AudioDevices::kCantOpenWaveIn;
        case StreamHealth::Flowing: break;
    }
    return greeting_;
}

}  // namespace brimvale
