#include "portaudio_device.h"

#include <pa_linux_alsa.h>

#include <chrono>
#include <thread>

#include "audio/buffer_header_rules.h"
#include "portaudio_quiet_stderr.h"
#include "portaudio_realtime.h"

namespace brimvale::portaudio_device {
namespace {

// How far ahead of the listener PortAudio keeps playback, and how much input it
// gathers before handing it over, each in two periods of the device. PortAudio's
// own low default (about 9 ms in four periods) drops out when the machine is
// loaded and costs a wake-up every 2 ms. With both cores busy in another
// process, 30 ms of playback still dropped out about once in ten minutes and
// 40 ms did not; the delay it adds stays about one block.
constexpr double kPlaybackLatencySeconds = 0.040;
constexpr double kCaptureLatencySeconds = 0.030;
constexpr int kPeriodsPerBuffer = 2;

// How long a new stream runs before it counts as settled, and how long start-up
// waits for that at most (an audio server that has stopped answering).
constexpr double kSettleSeconds = 0.1;
constexpr auto kSettleTimeout = std::chrono::milliseconds(1000);
constexpr auto kSettlePoll = std::chrono::milliseconds(5);

StreamResult fromPortAudio(PaError error) noexcept {
    switch (error) {
        case paNoError: return StreamResult::Ok;
        case paInvalidDevice:
        case paDeviceUnavailable: return StreamResult::NoDevice;
        case paInvalidChannelCount:
        case paInvalidSampleRate:
        case paSampleFormatNotSupported:
        case paBadIODeviceCombination: return StreamResult::BadFormat;
        case paInsufficientMemory: return StreamResult::NoMemory;
        default: return StreamResult::DeviceError;
    }
}

}  // namespace

StreamResult openDefault(Direction direction, const StreamFormat& format,
                         PaStreamCallback* callback, void* user, PaStream** stream) noexcept {
    *stream = nullptr;
    if (!header_rules::isWellFormedFormat(format)) return StreamResult::BadFormat;
    const bool playback = direction == Direction::Playback;
    const PaDeviceIndex device =
        playback ? Pa_GetDefaultOutputDevice() : Pa_GetDefaultInputDevice();
    if (device == paNoDevice) return StreamResult::NoDevice;

    PaStreamParameters parameters{};
    parameters.device = device;
    parameters.channelCount = format.channels;
    parameters.sampleFormat = paInt16;
    parameters.suggestedLatency = playback ? kPlaybackLatencySeconds : kCaptureLatencySeconds;
    parameters.hostApiSpecificStreamInfo = nullptr;
    const PaStreamParameters* input = playback ? nullptr : &parameters;
    const PaStreamParameters* output = playback ? &parameters : nullptr;
    const double rate = format.samplesPerSecond;

    // Opening probes the device; ALSA's plug-ins complain on stderr as they go.
    const QuietStderr quiet;
    // Asked first so that a refused format reads as such rather than as a
    // failure to open; PortAudio never converts the rate itself.
    if (const PaError supported = Pa_IsFormatSupported(input, output, rate);
        supported != paFormatIsSupported) {
        return supported == paInvalidDevice || supported == paDeviceUnavailable
                   ? StreamResult::NoDevice
                   : StreamResult::BadFormat;
    }
    PaAlsa_SetNumPeriods(kPeriodsPerBuffer);  // for this open; other host APIs ignore it
    PaStream* opened = nullptr;
    const PaError error = Pa_OpenStream(&opened, input, output, rate, paFramesPerBufferUnspecified,
                                        paClipOff | paDitherOff, callback, user);
    if (error != paNoError) return fromPortAudio(error);
    preferRealtime(opened, device);
    preferRealtimeForClientThreads();
    *stream = opened;
    return StreamResult::Ok;
}

StreamResult start(PaStream* stream) noexcept {
    const QuietStderr quiet;
    return Pa_StartStream(stream) == paNoError ? StreamResult::Ok : StreamResult::DeviceError;
}

void waitUntilSettled(const std::atomic<std::uint64_t>& frames, double sampleRate) noexcept {
    const auto deadline = std::chrono::steady_clock::now() + kSettleTimeout;
    const auto settled = static_cast<std::uint64_t>(kSettleSeconds * sampleRate);
    while (frames.load(std::memory_order_relaxed) < settled &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kSettlePoll);
    }
}

void abortAndClose(PaStream* stream) noexcept {
    // Abort rather than stop: stopping drains what the device holds, which
    // never finishes when the audio server has died. Abort cancels the
    // callback thread and joins it, so no callback runs after it returns.
    Pa_AbortStream(stream);
    Pa_CloseStream(stream);
}

}  // namespace brimvale::portaudio_device
