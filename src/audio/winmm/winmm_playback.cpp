#include "winmm_playback.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/buffer_header_rules.h"
#include "winmm_result.h"

namespace brimvale {

StreamResult WinmmPlayback::open(WinmmPlayback** stream, const StreamFormat& format,
                                 PlaybackCallback callback, std::uintptr_t instance,
                                 int cushionBlocks, CapturePacing& pacing,
                                 WinmmCounters& counters) noexcept {
    *stream = nullptr;
    if (cushionBlocks < 0 || cushionBlocks > kMaxCushionBlocks)
        return StreamResult::InvalidParameter;
    // A device that refuses the format fails the open; one of another shape is never tried.
    if (!header_rules::isWellFormedFormat(format)) return StreamResult::BadFormat;
    auto* self = new (std::nothrow) WinmmPlayback(callback, instance, pacing, counters);
    if (self == nullptr) return StreamResult::NoMemory;
    for (std::size_t i = 0; i < kDeviceBlocks; ++i) {
        self->blocks_[i].wave.lpData = reinterpret_cast<LPSTR>(self->blocks_[i].samples.data());
        self->blocks_[i].wave.dwUser = i;
        self->blocks_[i].doneMark.user = i;
    }
    if (!self->events_.start(&onBlockDone, self, reinterpret_cast<std::uintptr_t>(self))) {
        delete self;
        return StreamResult::NoMemory;
    }
    const WAVEFORMATEX wave = winmm::waveFormatOf(format);
    const MMRESULT opened = waveOutOpen(&self->device_, WAVE_MAPPER, &wave,
                                        reinterpret_cast<DWORD_PTR>(&onDeviceMessage),
                                        reinterpret_cast<DWORD_PTR>(self), CALLBACK_FUNCTION);
    if (opened != MMSYSERR_NOERROR) {
        self->events_.stop();
        delete self;
        return winmm::resultOf(opened);
    }
    self->pacing_.attachPlayback(self->events_);
    // Paused from the start, so the cushion waits for the first buffers.
    waveOutPause(self->device_);
    const std::uint32_t blockSamples = format.samplesPerSecond / 25;  // one Block, 40 ms
    for (int i = 0; i < cushionBlocks; ++i) {
        if (const StreamResult result = self->sendToDevice(nullptr, blockSamples);
            result != StreamResult::Ok) {
            self->close();
            return result;
        }
        self->cushionSamples_ += blockSamples;
    }
    *stream = self;
    self->notify(StreamMessage::Opened);
    return StreamResult::Ok;
}

StreamResult WinmmPlayback::pause() noexcept { return winmm::resultOf(waveOutPause(device_)); }

StreamResult WinmmPlayback::restart() noexcept { return winmm::resultOf(waveOutRestart(device_)); }

StreamResult WinmmPlayback::write(BufferHeader& header) noexcept {
    const std::uint32_t samples = header_rules::samplesOf(header);
    if (samples > kDeviceBlockSamples) return StreamResult::InvalidParameter;
    const std::uint64_t written = pendingWritten_.load(std::memory_order_relaxed);
    if (written - pendingReported_.load(std::memory_order_acquire) >= kDeviceBlocks) {
        counters_.writesRefused.fetch_add(1, std::memory_order_relaxed);
        return StreamResult::NoMemory;
    }
    if (const StreamResult result = header_rules::markQueued(header); result != StreamResult::Ok) {
        return result;
    }
    // Booked before the device has it: its done may come before the write returns.
    pending_[written % kDeviceBlocks] = {&header, samplesWritten_ + samples};
    pendingWritten_.store(written + 1, std::memory_order_release);
    if (const StreamResult result = sendToDevice(header.data, samples);
        result != StreamResult::Ok) {
        pendingWritten_.store(written, std::memory_order_release);
        header.queueState.store(0, std::memory_order_relaxed);
        return result;
    }
    samplesWritten_ += samples;
    return StreamResult::Ok;
}

StreamResult WinmmPlayback::sendToDevice(const Sample* samples, std::uint32_t count) noexcept {
    if (blocksSent_ - blocksDone_.load(std::memory_order_acquire) >= kDeviceBlocks) {
        counters_.writesRefused.fetch_add(1, std::memory_order_relaxed);
        return StreamResult::NoMemory;
    }
    DeviceBlock& block = blocks_[blocksSent_ % kDeviceBlocks];
    if (samples == nullptr) {
        std::fill_n(block.samples.begin(), count, Sample{0});
    } else {
        std::memcpy(block.samples.data(), samples, count * sizeof(Sample));
    }
    block.wave.dwBufferLength = count * sizeof(Sample);
    block.wave.dwFlags = 0;
    block.wave.dwLoops = 0;
    if (const MMRESULT prepared = waveOutPrepareHeader(device_, &block.wave, sizeof block.wave);
        prepared != MMSYSERR_NOERROR) {
        return winmm::resultOf(prepared);
    }
    if (const MMRESULT queued = waveOutWrite(device_, &block.wave, sizeof block.wave);
        queued != MMSYSERR_NOERROR) {
        waveOutUnprepareHeader(device_, &block.wave, sizeof block.wave);
        return winmm::resultOf(queued);
    }
    ++blocksSent_;
    return StreamResult::Ok;
}

// On the system's callback thread: nothing here but handing the block on.
void CALLBACK WinmmPlayback::onDeviceMessage(HWAVEOUT, UINT message, DWORD_PTR instance,
                                             DWORD_PTR param1, DWORD_PTR) {
    if (message != WOM_DONE) return;
    auto* self = reinterpret_cast<WinmmPlayback*>(instance);
    const auto* wave = reinterpret_cast<const WAVEHDR*>(param1);
    if (!self->events_.post(&self->blocks_[wave->dwUser % kDeviceBlocks].doneMark)) {
        self->counters_.eventsDropped.fetch_add(1, std::memory_order_relaxed);
    }
}

// On the event thread, one finished device block at a time, in queue order.
void WinmmPlayback::onBlockDone(PlaybackStream*, StreamMessage, std::uintptr_t instance,
                                std::uintptr_t param1, std::uintptr_t) {
    auto* self = reinterpret_cast<WinmmPlayback*>(instance);
    if (param1 == 0) {  // nudged: the input the next event waits for has come
        self->reportDueBuffers();
        return;
    }
    const auto* mark = reinterpret_cast<const BufferHeader*>(param1);
    const auto index = std::size_t(mark->user);
    DeviceBlock& block = self->blocks_[index];
    waveOutUnprepareHeader(self->device_, &block.wave, sizeof block.wave);
    self->samplesDone_ += block.wave.dwBufferLength / sizeof(Sample);
    self->blocksDone_.fetch_add(1, std::memory_order_release);
    self->counters_.deviceBlocksDone.fetch_add(1, std::memory_order_relaxed);
    self->counters_.eventThreadRealtime.store(self->events_.realtime(), std::memory_order_relaxed);
    self->reportDueBuffers();
}

void WinmmPlayback::reportDueBuffers() noexcept {
    // The callback usually queues the next buffer, which may be due already if
    // the pump fell behind the device: the loop reports that one too.
    for (;;) {
        const std::uint64_t reported = pendingReported_.load(std::memory_order_relaxed);
        if (reported == pendingWritten_.load(std::memory_order_acquire)) return;
        const Pending next = pending_[reported % kDeviceBlocks];
        if (samplesDone_ < next.playedBy) return;
        if (!pacing_.mayRun(reported)) {
            counters_.eventsHeldForInput.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        if (samplesDone_ >= next.playedBy + header_rules::samplesOf(*next.header)) {
            counters_.eventsOwed.fetch_add(1, std::memory_order_relaxed);
        }
        pendingReported_.store(reported + 1, std::memory_order_release);
        next.header->queueState.store(kHeaderDone, std::memory_order_release);
        counters_.blocksReported.fetch_add(1, std::memory_order_relaxed);
        callback_(this, StreamMessage::BlockDone, instance_,
                  reinterpret_cast<std::uintptr_t>(next.header), 0);
    }
}

StreamResult WinmmPlayback::close() noexcept {
    // Why no notification runs once this returns: the capture's nudges are cut
    // off, then the event thread is stopped (an event already running
    // completes, those still waiting are discarded), so nothing calls the
    // callback any more; then the device hands back every block it holds and
    // is closed, after which the system calls onDeviceMessage no more.
    pacing_.detachPlayback();
    events_.stop();
    waveOutReset(device_);
    for (DeviceBlock& block : blocks_) {
        if (block.wave.dwFlags & WHDR_PREPARED) {
            waveOutUnprepareHeader(device_, &block.wave, sizeof block.wave);
        }
    }
    const std::uint64_t written = pendingWritten_.load(std::memory_order_acquire);
    for (std::uint64_t i = pendingReported_.load(std::memory_order_acquire); i < written; ++i) {
        header_rules::giveBack(*pending_[i % kDeviceBlocks].header);
    }
    waveOutClose(device_);
    notify(StreamMessage::Closed);
    delete this;
    return StreamResult::Ok;
}

void WinmmPlayback::notify(StreamMessage message) noexcept {
    callback_(this, message, instance_, 0, 0);
}

}  // namespace brimvale
