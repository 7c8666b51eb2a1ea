#pragma once
// The buffers a live playback stream plays back to back. For a device that
// asks for sound period by period (play): each request is filled from the
// queued buffers in order, a buffer spanning as many periods as it takes, and
// with silence where none is queued (a gap, counted once). For a device that
// is handed sound as it has room (push): the same buffers in the same order,
// as far as the room goes. Each buffer played out goes to the caller's finish
// step. write() on the pump's side, the rest on the device's audio thread;
// fixed storage, no waiting.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "audio/buffer_header_rules.h"
#include "audio/live_stream_counters.h"
#include "audio/spsc_queue.h"

namespace brimvale {

class PlaybackQueue {
public:
    static constexpr std::size_t kCapacity = 16;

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
        transfer(
            frames, [] { return static_cast<BufferHeader*>(nullptr); },
            [&](const Sample* samples, std::uint32_t count) {
                std::memcpy(output + given, samples, count * sizeof(Sample));
                given += count;
                return true;
            },
            [&] {
                if (streaming_) counters_.playbackGaps.fetch_add(1, std::memory_order_relaxed);
                streaming_ = false;
                std::fill_n(output + given, frames - given, Sample{0});
                return false;
            },
            [&](BufferHeader& done, std::int64_t samplesPlayed) {
                finished(done, given, samplesPlayed);
            });
    }

    // The push form, for a device that is handed sound as it has room for it
    // rather than asking for it (pulse): up to room samples go to give(samples,
    // count), which answers false when the device took none, leaving the rest
    // of the buffer for the next push. Buffers from earlier() (null when it
    // has none) go before the queued ones. When neither has one, hungry() is
    // called before one last look at the queue, so a buffer written meanwhile
    // is not missed. sent(header, samplesPlayed) is called for each buffer
    // wholly given, with the count given since restart up to its end; gaps are
    // the device's to report.
    template <typename Earlier, typename Give, typename Hungry, typename Sent>
    void push(std::size_t room, Earlier&& earlier, Give&& give, Hungry&& hungry,
              Sent&& sent) noexcept {
        transfer(
            room, earlier, give,
            [&] {
                hungry();
                return !queue_.empty();
            },
            sent);
    }

    // The push side, once the device's stream is lost: the buffer partly
    // given, to be given again whole, or null.
    BufferHeader* takePartlyGiven() noexcept {
        BufferHeader* partly = playing_;
        playing_ = nullptr;
        playedSamples_ = 0;
        return partly;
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
    // Hands out up to room samples from the buffers, earlier()'s first, then
    // the queue's, each in as many pieces as it takes. starved() is asked
    // whether to look again when no buffer is left.
    template <typename Earlier, typename Give, typename Starved, typename Done>
    void transfer(std::size_t room, Earlier&& earlier, Give&& give, Starved&& starved,
                  Done&& done) noexcept {
        while (room > 0) {
            if (playing_ == nullptr) {
                playing_ = earlier();
                if (playing_ == nullptr) {
                    const auto next = queue_.pop();
                    if (!next) {
                        if (!starved()) return;
                        continue;
                    }
                    playing_ = *next;
                }
                playedSamples_ = 0;
                streaming_ = true;
            }
            const std::uint32_t length = header_rules::samplesOf(*playing_);
            const auto count =
                static_cast<std::uint32_t>(std::min<std::size_t>(room, length - playedSamples_));
            if (!give(playing_->data + playedSamples_, count)) return;
            room -= count;
            playedSamples_ += count;
            counters_.samplesPlayed.fetch_add(count, std::memory_order_relaxed);
            if (playedSamples_ == length) {
                BufferHeader& finished = *playing_;
                playing_ = nullptr;
                done(finished, counters_.samplesPlayed.load(std::memory_order_relaxed));
            }
        }
    }

    LiveStreamCounters& counters_;
    SpscQueue<BufferHeader*, kCapacity> queue_;  // write -> audio thread
    // The audio thread's alone.
    BufferHeader* playing_ = nullptr;
    std::uint32_t playedSamples_ = 0;
    bool streaming_ = false;  // a buffer has played since the last silence
};

}  // namespace brimvale
