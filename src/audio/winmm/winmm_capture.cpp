#include "winmm_capture.h"

#include <cmath>
#include <new>
#include <system_error>

#include "audio/audio_thread_priority.h"
#include "audio/buffer_header_rules.h"
#include "winmm_result.h"

namespace brimvale {
namespace {

// The device sets the done flag from a thread of its own.
bool deviceDone(const WAVEHDR& wave) noexcept {
    return (std::atomic_ref<const DWORD>(wave.dwFlags).load(std::memory_order_acquire) &
            WHDR_DONE) != 0;
}

// A wake-up now and then even without one from the device, so a stop or a
// device that stalls is noticed.
constexpr DWORD kLongestSleepMs = 50;

// Input that has not come for this long counts as stalled: the playback's
// events then stop waiting for it.
constexpr std::uint64_t kStallMs = 150;

constexpr std::uint32_t kSettleBuffers = 10;  // of 10 ms each
constexpr int kSettleTimeoutMs = 1000;
constexpr int kSettlePollMs = 5;

}  // namespace

StreamResult WinmmCapture::open(WinmmCapture** stream, const StreamFormat& format,
                                CapturePacing& pacing, WinmmCounters& counters) noexcept {
    *stream = nullptr;
    // A device that refuses the format fails the open; one of another shape is never tried.
    if (!header_rules::isWellFormedFormat(format)) return StreamResult::BadFormat;
    auto* self = new (std::nothrow) WinmmCapture(pacing, counters, format.samplesPerSecond);
    if (self == nullptr) return StreamResult::NoMemory;
    pacing.attachCapture();
    self->wakeup_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (self->wakeup_ == nullptr) {
        delete self;
        return StreamResult::NoMemory;
    }
    const WAVEFORMATEX wave = winmm::waveFormatOf(format);
    const MMRESULT opened =
        waveInOpen(&self->device_, WAVE_MAPPER, &wave, reinterpret_cast<DWORD_PTR>(self->wakeup_),
                   0, CALLBACK_EVENT);
    if (opened != MMSYSERR_NOERROR) {
        self->device_ = nullptr;
        delete self;
        return winmm::resultOf(opened);
    }
    for (DeviceBuffer& buffer : self->buffers_) {
        buffer.wave.lpData = reinterpret_cast<LPSTR>(buffer.samples.data());
        buffer.wave.dwBufferLength = sizeof buffer.samples;
        MMRESULT result = waveInPrepareHeader(self->device_, &buffer.wave, sizeof buffer.wave);
        if (result == MMSYSERR_NOERROR) {
            result = waveInAddBuffer(self->device_, &buffer.wave, sizeof buffer.wave);
        }
        if (result != MMSYSERR_NOERROR) {
            delete self;
            return winmm::resultOf(result);
        }
    }
    try {
        self->thread_ = std::thread([self] { self->run(); });
    } catch (const std::system_error&) {
        delete self;
        return StreamResult::NoMemory;
    }
    // The device runs from open, its input dropped until start: a sound
    // server takes a while to deliver a new stream's first input, longer than
    // the pump's margin, and start must find input already flowing.
    waveInStart(self->device_);
    // Counts as settled once 100 ms of input has come back: a server's first
    // delivery to a new stream comes late and in a burst, and a pump started
    // before it would read three capture buffers still empty. A device that
    // never delivers is let go after a second; the pump then runs as it can.
    for (int waited = 0; waited < kSettleTimeoutMs &&
                         self->harvested_.load(std::memory_order_acquire) < kSettleBuffers;
         waited += kSettlePollMs) {
        Sleep(kSettlePollMs);
    }
    *stream = self;
    return StreamResult::Ok;
}

WinmmCapture::~WinmmCapture() {
    pacing_.detachCapture();
    closing_.store(true, std::memory_order_release);
    if (thread_.joinable()) {
        SetEvent(wakeup_);
        thread_.join();
    }
    if (device_ != nullptr) {
        // The reset hands every device buffer back marked done.
        waveInStop(device_);
        waveInReset(device_);
        for (DeviceBuffer& buffer : buffers_) {
            if (buffer.wave.dwFlags & WHDR_PREPARED) {
                waveInUnprepareHeader(device_, &buffer.wave, sizeof buffer.wave);
            }
        }
        waveInClose(device_);
    }
    input_.giveBackAll();
    if (wakeup_ != nullptr) CloseHandle(wakeup_);
}

StreamResult WinmmCapture::unprepareHeader(BufferHeader& header) noexcept {
    const std::uint64_t unfilledBefore = input_.takenBackUnfilled();
    const StreamResult result = input_.unprepareHeader(header);
    // Taken back unfilled (the input has stalled): it counts as filled for
    // the events, which would otherwise wait a block longer from now on.
    if (input_.takenBackUnfilled() != unfilledBefore) pacing_.bufferFilled();
    return result;
}

StreamResult WinmmCapture::start() noexcept {
    input_.start(double(GetTickCount64()) / 1000.0);
    return StreamResult::Ok;
}

StreamResult WinmmCapture::close() noexcept {
    delete this;
    return StreamResult::Ok;
}

void WinmmCapture::run() noexcept {
    enterAudioPriority();
    lastHarvestMs_ = GetTickCount64();
    while (!closing_.load(std::memory_order_acquire)) {
        WaitForSingleObject(wakeup_, kLongestSleepMs);
        harvestDeviceBuffers();
        // Buffers queued since the last input came may be filled already.
        for (int filled = input_.fillQueued(); filled > 0; --filled) pacing_.bufferFilled();
        watchForStall();
    }
    leaveAudioPriority();
}

void WinmmCapture::harvestDeviceBuffers() noexcept {
    // Device buffers finish in queue order; each goes straight back to the device.
    while (deviceDone(buffers_[nextDone_].wave)) {
        DeviceBuffer& buffer = buffers_[nextDone_];
        const double now = double(GetTickCount64()) / 1000.0;
        const int filled = input_.take(
            buffer.samples.data(), buffer.wave.dwBytesRecorded / sizeof(Sample), std::nan(""), now);
        for (int i = 0; i < filled; ++i) pacing_.bufferFilled();
        buffer.wave.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
        buffer.wave.dwBytesRecorded = 0;
        waveInAddBuffer(device_, &buffer.wave, sizeof buffer.wave);
        nextDone_ = (nextDone_ + 1) % kDeviceBuffers;
        harvested_.fetch_add(1, std::memory_order_release);
        lastHarvestMs_ = GetTickCount64();
    }
}

void WinmmCapture::watchForStall() noexcept {
    pacing_.setInputStalled(GetTickCount64() - lastHarvestMs_ > kStallMs);
}

}  // namespace brimvale
