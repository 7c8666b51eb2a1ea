#pragma once
// The buffers a live playback stream plays back to back, for a device that
// asks for sound period by period: each request is filled from the queued
// buffers in order, a buffer spanning as many periods as it takes, and with
// silence where none is queued (a gap, counted once). Each buffer played out
// goes to the caller's finish step. write() on the pump's side, the rest on
// the device's audio thread; fixed storage, no waiting.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "audio/buffer_header_rules.h"
#include "audio/live_stream_counters.h"
#include "audio/spsc_queue.h"

namespace brimvale {

class PlaybackQueue {
public:
    explicit PlaybackQueue(LiveStreamCounters& counters) noexcept : counters_(counters) {}

    StreamResult write(BufferHeader& header) noexcept {
        return header_rules::enqueue(header, queue_);
    }

    // Audio thread: whether a buffer is playing or queued.
    bool hasSound() const noexcept { return playing_ != nullptr || !queue_.empty(); }
    // Audio thread: whether buffers have played without a gap since the last silence.
    bool streaming() const noexcept { return streaming_; }
    // Audio thread: silence that is not a gap follows (paused, a new start).
    void endStreaming() noexcept { streaming_ = false; }

    // Audio thread: fills frames samples of output. finished(header, given,
    // samplesPlayed) is called for each buffer played out, with the samples
    // of output given up to its end and the count played since restart.
    template <typename Finished>
    void play(Sample* output, std::size_t frames, Finished&& finished) noexcept {
        std::size_t given = 0;
        while (given < frames) {
            if (playing_ == nullptr) {
                const auto next = queue_.pop();
                if (!next) {
                    if (streaming_) counters_.playbackGaps.fetch_add(1, std::memory_order_relaxed);
                    streaming_ = false;
                    std::fill_n(output + given, frames - given, Sample{0});
                    return;
                }
                playing_ = *next;
                playedSamples_ = 0;
                streaming_ = true;
            }
            const std::uint32_t length = header_rules::samplesOf(*playing_);
            const auto count = static_cast<std::uint32_t>(
                std::min<std::size_t>(frames - given, length - playedSamples_));
            std::memcpy(output + given, playing_->data + playedSamples_, count * sizeof(Sample));
            given += count;
            playedSamples_ += count;
            counters_.samplesPlayed.fetch_add(count, std::memory_order_relaxed);
            if (playedSamples_ == length) {
                BufferHeader& done = *playing_;
                playing_ = nullptr;
                finished(done, given, counters_.samplesPlayed.load(std::memory_order_relaxed));
            }
        }
    }

    // While neither side moves (for checks): the buffer playing, then those queued.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        if (playing_ != nullptr) visit(static_cast<const BufferHeader*>(playing_));
        queue_.forEach([&](const BufferHeader* header) { visit(header); });
    }

    // Once the audio thread has stopped: every buffer counts as done.
    void giveBackAll() noexcept {
        if (playing_ != nullptr) header_rules::giveBack(*playing_);
        playing_ = nullptr;
        while (const auto queued = queue_.pop()) header_rules::giveBack(**queued);
    }

private:
    static constexpr std::size_t kQueueCapacity = 16;

    LiveStreamCounters& counters_;
    SpscQueue<BufferHeader*, kQueueCapacity> queue_;  // write -> audio thread
    // The audio thread's alone.
    BufferHeader* playing_ = nullptr;
    std::uint32_t playedSamples_ = 0;
    bool streaming_ = false;  // a buffer has played since the last silence
};

}  // namespace brimvale
