#pragma once
// The playback stream on waveOut (WAVE_MAPPER, the system's default output).
//
// The device gets copies of the queued buffers in blocks of its own, and a
// cushion of silent blocks ahead of the first: the pump keeps two blocks
// queued, which is too little for every system's mixer (Wine's, for one,
// keeps only about 15 ms in the sound server and tops it up every 10 ms).
// Block-done events keep the pump's own rhythm all the same: a queued buffer
// counts as done when the device has played as much sound as the buffers up
// to and including it hold, that is, a cushion's length before the device
// plays it. The cushion adds its length to the delay, as a sound card's own
// buffering does.
//
// A block-done event also waits until the capture buffer it has the pump
// read is full (see CapturePacing), so a device clock faster than the
// input's makes the device run short rather than the pump read unfinished
// input.
//
// The device's done notification arrives on the system's callback thread,
// where waveform calls are not allowed: it only posts the finished block to a
// BlockEventThread, which gives the block back to the device and runs the
// stream's notification callback. That thread is the stream's own, not the
// shared block-done relay's: the capture wakes it when held events may run
// (ruled_playback_stream.h).

#include <windows.h>
// The headers below need windows.h first.
#include <mmsystem.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "audio/block_event_thread.h"
#include "audio/ruled_playback_stream.h"
#include "audio/stream_layer.h"
#include "capture_pacing.h"
#include "winmm_counters.h"

namespace brimvale {

class WinmmPlayback final : public RuledPlaybackStream {
public:
    static constexpr int kMaxCushionBlocks = 8;

    // Opens the default output, paused, with cushionBlocks silent blocks of
    // one Block each queued. Delivers Opened before returning.
    static StreamResult open(WinmmPlayback** stream, const StreamFormat& format,
                             PlaybackCallback callback, std::uintptr_t instance, int cushionBlocks,
                             CapturePacing& pacing, WinmmCounters& counters) noexcept;

    StreamResult pause() noexcept override;
    StreamResult restart() noexcept override;
    StreamResult write(BufferHeader& header) noexcept override;
    StreamResult close() noexcept override;

private:
    WinmmPlayback(PlaybackCallback callback, std::uintptr_t instance, CapturePacing& pacing,
                  WinmmCounters& counters) noexcept
        : callback_(callback), instance_(instance), pacing_(pacing), counters_(counters) {}
    ~WinmmPlayback() = default;

    static constexpr std::size_t kDeviceBlocks = 16;  // cushion, the pump's two, and room
    static constexpr std::size_t kDeviceBlockSamples = 4096;

    // One block the device plays: its header, its own copy of the sound, and
    // the mark posted to the event thread when it is done.
    struct DeviceBlock {
        WAVEHDR wave{};
        BufferHeader doneMark{};
        std::array<Sample, kDeviceBlockSamples> samples{};
    };

    // A queued buffer of the caller, waiting for its done event.
    struct Pending {
        BufferHeader* header;
        std::uint64_t playedBy;  // device samples, cushion not counted, after which it is done
    };

    static void CALLBACK onDeviceMessage(HWAVEOUT device, UINT message, DWORD_PTR instance,
                                         DWORD_PTR param1, DWORD_PTR param2);
    static void onBlockDone(PlaybackStream* stream, StreamMessage message, std::uintptr_t instance,
                            std::uintptr_t param1, std::uintptr_t param2);

    // Copies count samples into the next free device block and queues it;
    // null samples play silence.
    StreamResult sendToDevice(const Sample* samples, std::uint32_t count) noexcept;
    void reportDueBuffers() noexcept;
    void notify(StreamMessage message) noexcept;

    HWAVEOUT device_ = nullptr;
    PlaybackCallback callback_;
    std::uintptr_t instance_;
    CapturePacing& pacing_;
    WinmmCounters& counters_;
    BlockEventThread events_;
    std::array<DeviceBlock, kDeviceBlocks> blocks_{};

    // Written by the writer (the user-interface thread while paused at start,
    // the event thread afterwards), read by the event thread.
    std::uint64_t blocksSent_ = 0;
    std::atomic<std::uint64_t> blocksDone_{0};
    std::array<Pending, kDeviceBlocks> pending_{};
    std::atomic<std::uint64_t> pendingWritten_{0};
    std::uint64_t samplesWritten_ = 0;  // of the caller's buffers
    std::uint64_t cushionSamples_ = 0;

    std::atomic<std::uint64_t> pendingReported_{0};  // advanced by the event thread

    // The event thread's alone.
    std::uint64_t samplesDone_ = 0;  // played by the device, cushion included
};

}  // namespace brimvale
