#pragma once
// The live playback stream: a PortAudio callback stream on the default output.
// The callback plays the queued buffers back to back, a buffer spanning as many
// callbacks as it takes, and silence while paused or when none is queued. Each
// finished buffer goes to the shared block-done relay, which hands
// it to the stream's notification callback on the block-event thread.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "audio/live_stream_counters.h"
#include "audio/playback_queue.h"
#include "audio/playback_start_mark.h"
#include "audio/played_list.h"
#include "audio/ruled_playback_stream.h"
#include "audio/stream_layer.h"

namespace brimvale {

// A buffer counts as finished this long after its last sample went to the
// device. The pump then reads the capture buffer that waited longest, whose
// input arrives a little after the output of the same moment leaves: this
// puts the pump midway between the capture buffer being full and the next
// playback slot being needed, a block apart.
inline constexpr std::chrono::milliseconds kFinishDelay{5};

class PortAudioPlayback final : public RelayedPlaybackStream {
public:
    // Opens the stream on the default output and starts it, playing silence
    // (not paused) until buffers come. Delivers Opened before returning.
    static StreamResult open(PortAudioPlayback** stream, const StreamFormat& format,
                             PlaybackCallback callback, std::uintptr_t instance,
                             LiveStreamCounters& counters, PlaybackStartMark& startMark) noexcept;

    StreamResult pause() noexcept override;
    StreamResult restart() noexcept override;
    StreamResult write(BufferHeader& header) noexcept override;
    StreamResult close() noexcept override;

    // The audio callback's work: fills frames samples of output.
    // dacTime is when the first of them leaves the device and now the time of
    // the callback, in PortAudio's time.
    void render(Sample* output, unsigned long frames, unsigned long statusFlags, double dacTime,
                double now) noexcept;

private:
    PortAudioPlayback(LiveStreamCounters& counters, PlaybackStartMark& startMark) noexcept
        : RelayedPlaybackStream(counters), counters_(counters), startMark_(startMark) {}
    ~PortAudioPlayback() = default;

    // The audio callback's step: plays the queued buffers into output.
    void play(Sample* output, unsigned long frames) noexcept;

    void* stream_ = nullptr;  // PortAudio's
    LiveStreamCounters& counters_;
    PlaybackStartMark& startMark_;
    PlaybackQueue queue_{counters_};
    std::atomic<bool> paused_{false};
    std::atomic<std::uint64_t> framesRendered_{0};  // since open, paused or not
    std::atomic<bool> restartPending_{false};       // the next output is the first since restart

    std::int64_t finishDelaySamples_ = 0;

    // The audio callback's alone.
    std::int64_t outputTime_ = 0;  // samples sent to the device while not paused
    PlayedList played_;            // played out, waiting for the finish delay
};

}  // namespace brimvale
