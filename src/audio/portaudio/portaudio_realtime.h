#pragma once
// Real-time scheduling for the threads that carry live sound, where the system
// allows it; where it does not, they run at ordinary priority and all else
// works the same.

#include <portaudio.h>

namespace brimvale::portaudio_device {

// The stream's callback thread, for a device of PortAudio's ALSA host API.
// Before the stream starts.
void preferRealtime(PaStream* stream, PaDeviceIndex device) noexcept;

// The sound-server client's own threads in this process (ALSA's PulseAudio
// plug-in runs one per stream); those that already exist.
void preferRealtimeForClientThreads() noexcept;

}  // namespace brimvale::portaudio_device
