#pragma once
// Opening PortAudio callback streams on the system's default devices, in the
// format given and no other. Used by the live streams only; the backend's own
// header keeps PortAudio out of sight.

#include <portaudio.h>

#include <atomic>
#include <cstdint>

#include "audio/stream_layer.h"

namespace brimvale::portaudio_device {

enum class Direction { Playback, Capture };

// Opens (does not start) a one-direction stream on the default device of that
// direction. The format must be PCM, mono, 16 bits; the device must take its
// rate as it is. Results: NoDevice (no default device), BadFormat (the format
// or the device refuses it), NoMemory, DeviceError (anything else).
StreamResult openDefault(Direction direction, const StreamFormat& format,
                         PaStreamCallback* callback, void* user, PaStream** stream) noexcept;

// Starts the stream's callbacks; DeviceError when it cannot.
StreamResult start(PaStream* stream) noexcept;

// Waits until the stream's callbacks have moved settleTime worth of samples
// (as counted in frames), or until the timeout: a stream just started buffers
// unevenly until the device and the audio server have found their pace.
void waitUntilSettled(const std::atomic<std::uint64_t>& frames, double sampleRate) noexcept;

// Stops at once, dropping what the device still holds, and closes. When it
// returns no callback runs and none can follow; it does not wait on a device
// or audio server that has gone away.
void abortAndClose(PaStream* stream) noexcept;

}  // namespace brimvale::portaudio_device
