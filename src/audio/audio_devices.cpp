#include "audio_devices.h"

namespace brimvale {
namespace {

constexpr int kPrimedBuffers = 2;  // the depth of both queues, and so the delay

}  // namespace

std::string_view AudioDevices::start() noexcept {
    if (backend_.openPlayback(&playback_, kProgramStreamFormat, &BlockPump::onPlaybackBlockDone,
                              reinterpret_cast<std::uintptr_t>(&pump_)) != StreamResult::Ok) {
        playback_ = nullptr;
        return kCantOpenWaveOut;
    }
    // Nothing queued from here on plays before the restart below.
    playback_->pause();

    if (backend_.openCapture(&capture_, kProgramStreamFormat) != StreamResult::Ok) {
        capture_ = nullptr;
        closeBoth();
        return kCantOpenWaveIn;
    }
    pump_.attachStreams(playback_, capture_);

    if (const std::string_view failure = prime(); !failure.empty()) {
        closeBoth();
        return failure;
    }

    pump_.setStartIndices();
    // Capture first, playback right after, so both rhythms begin together.
    capture_->start();
    playback_->restart();
    return {};
}

std::string_view AudioDevices::prime() noexcept {
    for (int i = 0; i < kPrimedBuffers; ++i) {
        BufferHeader& slot = pump_.playbackHeader(i);
        slot.flags = 0;
        slot.bufferLength = kBlockBytes;
        playback_->unprepareHeader(slot);
        if (playback_->prepareHeader(slot) != StreamResult::Ok) return kCantPrepareWaveOut;
        if (playback_->write(slot) != StreamResult::Ok) return kCantWriteWaveOut;

        BufferHeader& buffer = pump_.captureHeader(i);
        buffer.flags = 0;
        buffer.bufferLength = kBlockBytes;
        capture_->unprepareHeader(buffer);
        if (capture_->prepareHeader(buffer) != StreamResult::Ok) return kCantPrepareWaveIn;
        if (capture_->addBuffer(buffer) != StreamResult::Ok) return kCantReadWaveIn;
    }
    return {};
}

void AudioDevices::stop() noexcept {
    if (playback_ != nullptr) playback_->pause();
    if (capture_ != nullptr) capture_->stop();
    // The playback close is where block events end: it returns only after the
    // event thread has finished the event it was running and has been joined,
    // and with the stream gone nothing can post another. Only then is the
    // capture stream, which a running event still queues buffers on, closed.
    closeBoth();
}

void AudioDevices::closeBoth() noexcept {
    if (playback_ != nullptr) playback_->close();
    playback_ = nullptr;
    if (capture_ != nullptr) capture_->close();
    capture_ = nullptr;
    pump_.attachStreams(nullptr, nullptr);
}

}  // namespace brimvale
