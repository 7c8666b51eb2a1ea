#include "portaudio_backend.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include "portaudio_capture.h"
#include "portaudio_playback.h"
#include "portaudio_quiet_stderr.h"

namespace brimvale {
namespace {

// ALSA reports what it recovers from (an underrun) on stderr, from the audio
// thread; the streams count those themselves.
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

PortAudioBackend::PortAudioBackend() noexcept {
    snd_lib_error_set_handler(&ignoreAlsaMessage);
    // PortAudio probes every ALSA device and sound-server client it knows of,
    // and each failed probe prints to stderr: none of that is the user's business.
    const QuietStderr quiet;
    initialized_ = Pa_Initialize() == paNoError;
}

PortAudioBackend::~PortAudioBackend() {
    if (initialized_) Pa_Terminate();
    snd_lib_error_set_handler(nullptr);
}

StreamResult PortAudioBackend::openPlayback(PlaybackStream** stream, const StreamFormat& format,
                                            PlaybackCallback callback,
                                            std::uintptr_t instance) noexcept {
    *stream = nullptr;
    if (!initialized_) return StreamResult::DeviceError;
    PortAudioPlayback* opened = nullptr;
    const StreamResult result =
        PortAudioPlayback::open(&opened, format, callback, instance, counters_, startMark_);
    *stream = opened;
    return result;
}

StreamResult PortAudioBackend::openCapture(CaptureStream** stream,
                                           const StreamFormat& format) noexcept {
    *stream = nullptr;
    if (!initialized_) return StreamResult::DeviceError;
    PortAudioCapture* opened = nullptr;
    const StreamResult result = PortAudioCapture::open(&opened, format, counters_, startMark_);
    *stream = opened;
    return result;
}

}  // namespace brimvale
