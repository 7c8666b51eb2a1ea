#pragma once
// The capture stream on waveIn (WAVE_MAPPER, the system's default input).
//
// Capture is kept queued on the device independently of the pump: the stream
// keeps its own short device buffers always queued, and a capture thread of
// its own moves what they bring, in order, into the buffers the caller has
// queued (filled in order, bufferLength bytes each, then marked done). The
// pump takes a buffer on the playback stream's rhythm, and a sound server may
// deliver input in bursts or fall behind with playback for a moment: input
// that comes while no caller's buffer is queued waits in a staging ring
// instead of overflowing the system's buffer, so none is lost.

#include <windows.h>
// The headers below need windows.h first.
#include <mmsystem.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "audio/spsc_queue.h"
#include "audio/stream_layer.h"
#include "capture_pacing.h"
#include "winmm_counters.h"

namespace brimvale {

class WinmmCapture final : public CaptureStream {
public:
    // Opens the default input with its device buffers queued and the device
    // running; input is kept only between start and stop.
    static StreamResult open(WinmmCapture** stream, const StreamFormat& format,
                             CapturePacing& pacing, WinmmCounters& counters) noexcept;

    StreamResult prepareHeader(BufferHeader& header) noexcept override;
    StreamResult unprepareHeader(BufferHeader& header) noexcept override;
    StreamResult addBuffer(BufferHeader& header) noexcept override;
    StreamResult start() noexcept override;
    StreamResult stop() noexcept override;
    StreamResult close() noexcept override;

private:
    WinmmCapture(CapturePacing& pacing, WinmmCounters& counters) noexcept
        : pacing_(pacing), counters_(counters) {}
    ~WinmmCapture();

    static constexpr std::size_t kDeviceBuffers = 16;
    static constexpr std::size_t kDeviceBufferSamples = 220;  // 10 ms at 22050 Hz
    static constexpr std::size_t kStagingSamples = 32768;     // about 1.5 s
    static constexpr std::size_t kQueueCapacity = 16;

    struct DeviceBuffer {
        WAVEHDR wave{};
        std::array<Sample, kDeviceBufferSamples> samples{};
    };

    void run() noexcept;
    // The capture thread's steps.
    void harvestDeviceBuffers() noexcept;
    void fillQueuedBuffers() noexcept;
    void watchForStall() noexcept;

    HWAVEIN device_ = nullptr;
    HANDLE wakeup_ = nullptr;  // set by the device as each buffer is done, and by close
    CapturePacing& pacing_;
    WinmmCounters& counters_;
    std::array<DeviceBuffer, kDeviceBuffers> buffers_{};
    SpscQueue<BufferHeader*, kQueueCapacity> queue_;  // addBuffer -> capture thread
    std::atomic<bool> capturing_{false};              // between start and stop: input is kept
    std::atomic<bool> closing_{false};
    std::atomic<std::uint32_t> harvested_{0};  // device buffers come back since open
    std::thread thread_;

    // The capture thread's alone.
    std::size_t nextDone_ = 0;  // the device buffer that finishes next
    std::uint64_t lastHarvestMs_ = 0;
    std::array<Sample, kStagingSamples> staging_{};
    std::size_t stagingStart_ = 0;
    std::size_t stagingCount_ = 0;
    BufferHeader* filling_ = nullptr;
    std::uint32_t filledSamples_ = 0;
};

}  // namespace brimvale
