#pragma once
// Owns the capture and playback streams: start opens, primes and starts both on
// the default devices; stop ends them so that no block event follows.

#include <string_view>

#include "block_pump.h"
#include "stream_layer.h"

namespace brimvale {

class AudioDevices {
public:
    AudioDevices(AudioBackend& backend, BlockPump& pump) noexcept
        : backend_(backend), pump_(pump) {}
    AudioDevices(const AudioDevices&) = delete;
    AudioDevices& operator=(const AudioDevices&) = delete;
    ~AudioDevices() { stop(); }

    // Opens playback (paused) then capture, primes slot 0, capture buffer 0,
    // slot 1, capture buffer 1, sets the pump's start indices, starts capture
    // and restarts playback. Returns an empty text on success, else the text of
    // the first step that failed, with every stream it opened closed again.
    // Once per run, on the user-interface thread, after the pump's clearBuffers.
    std::string_view start() noexcept;

    // Pauses playback, stops capture and closes both streams. Returns only when
    // no block event runs and none can follow. Harmless when nothing is open.
    void stop() noexcept;

    bool running() const noexcept { return playback_ != nullptr; }

    static constexpr std::string_view kCantOpenWaveOut = "Can't open wave out device!";
    static constexpr std::string_view kCantOpenWaveIn = "Can't open wave in device!";
    static constexpr std::string_view kCantPrepareWaveOut = "Can't prepare wave out header!";
    static constexpr std::string_view kCantWriteWaveOut = "Can't write to wave out device!";
    static constexpr std::string_view kCantPrepareWaveIn = "Can't prepare wave in header!";
    static constexpr std::string_view kCantReadWaveIn = "Can't read from wave in device!";

private:
    std::string_view prime() noexcept;
    void closeBoth() noexcept;

    AudioBackend& backend_;
    BlockPump& pump_;
    PlaybackStream* playback_ = nullptr;
    CaptureStream* capture_ = nullptr;
};

}  // namespace brimvale
