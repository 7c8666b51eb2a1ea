#pragma once
// The live playback stream: a PortAudio callback stream on the default output.
// The callback plays the queued buffers back to back, a buffer spanning as many
// callbacks as it takes, and silence while paused or when none is queued. Each
// finished buffer goes to a BlockEventThread, which hands it to the stream's
// notification callback; the audio callback itself never runs the pump.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "audio/block_event_thread.h"
#include "audio/live_stream_counters.h"
#include "audio/playback_start_mark.h"
#include "audio/spsc_queue.h"
#include "audio/stream_layer.h"

namespace brimvale {

// A buffer counts as finished this long after its last sample went to the
// device. The pump then reads the capture buffer that waited longest, whose
// input arrives a little after the output of the same moment leaves: this
// puts the pump midway between the capture buffer being full and the next
// playback slot being needed, a block apart.
inline constexpr std::chrono::milliseconds kFinishDelay{5};

// An event handled later than this after its buffer finished is counted late:
// half a block, most of its margin once the finish delay and a callback
// period of the device are taken off.
inline constexpr std::chrono::milliseconds kLateEventBound{20};

class PortAudioPlayback final : public PlaybackStream {
public:
    // Opens the stream on the default output and starts it, playing silence
    // (not paused) until buffers come. Delivers Opened before returning.
    static StreamResult open(PortAudioPlayback** stream, const StreamFormat& format,
                             PlaybackCallback callback, std::uintptr_t instance,
                             LiveStreamCounters& counters, PlaybackStartMark& startMark) noexcept;

    StreamResult pause() noexcept override;
    StreamResult restart() noexcept override;
    StreamResult prepareHeader(BufferHeader& header) noexcept override;
    StreamResult unprepareHeader(BufferHeader& header) noexcept override;
    StreamResult write(BufferHeader& header) noexcept override;
    StreamResult close() noexcept override;

    // The audio callback's work: fills frames samples of output.
    // dacTime is when the first of them leaves the device and now the time of
    // the callback, in PortAudio's time.
    void render(Sample* output, unsigned long frames, unsigned long statusFlags, double dacTime,
                double now) noexcept;

private:
    PortAudioPlayback(PlaybackCallback callback, std::uintptr_t instance,
                      LiveStreamCounters& counters, PlaybackStartMark& startMark) noexcept;
    ~PortAudioPlayback() = default;

    // A buffer played out, waiting for the finish delay.
    struct Finishing {
        BufferHeader* header;
        std::int64_t dueAt;       // in outputTime_
        std::int64_t playedUpTo;  // samples played since restart, this one's included
    };

    // The audio callback's steps.
    void play(Sample* output, unsigned long frames) noexcept;
    void finishDueBuffers() noexcept;
    void post(const Finishing& finished) noexcept;
    static void deliverBlockDone(PlaybackStream* stream, StreamMessage message,
                                 std::uintptr_t instance, std::uintptr_t param1,
                                 std::uintptr_t param2);
    void notify(StreamMessage message) noexcept;

    static constexpr std::size_t kQueueCapacity = 16;
    // Played out, waiting for the finish delay; a block lasts longer than the delay.
    static constexpr std::size_t kFinishingCapacity = 4;
    // More than the event thread's queue holds, so a post time is never
    // overwritten before its event is handled.
    static constexpr std::size_t kPostTimes = 128;

    void* stream_ = nullptr;  // PortAudio's
    PlaybackCallback callback_;
    std::uintptr_t instance_;
    LiveStreamCounters& counters_;
    PlaybackStartMark& startMark_;
    SpscQueue<BufferHeader*, kQueueCapacity> queue_;  // writer -> audio callback
    std::atomic<bool> paused_{false};
    std::atomic<std::uint64_t> framesRendered_{0};  // since open, paused or not
    std::atomic<bool> restartPending_{false};       // the next output is the first since restart
    BlockEventThread events_;
    std::array<std::atomic<std::int64_t>, kPostTimes> postTimes_{};

    std::int64_t finishDelaySamples_ = 0;

    // The audio callback's alone.
    BufferHeader* playing_ = nullptr;
    std::uint32_t playedSamples_ = 0;
    bool streaming_ = false;       // a buffer has played since the last restart
    std::int64_t outputTime_ = 0;  // samples sent to the device while not paused
    std::array<Finishing, kFinishingCapacity> finishing_{};
    std::size_t finishingCount_ = 0;
    std::uint64_t posted_ = 0;

    // The event thread's alone.
    std::uint64_t delivered_ = 0;
};

}  // namespace brimvale
