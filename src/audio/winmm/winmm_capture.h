#pragma once
// The capture stream on waveIn (WAVE_MAPPER, the system's default input).
//
// Capture is kept queued on the device independently of the pump: the stream
// keeps its own short device buffers always queued, and a capture thread of
// its own hands what they bring, in order, to the capture part every live
// stream shares (capture_input.h), which fills the buffers the caller has
// queued. Each buffer filled, and each the pump took back unfilled, counts
// for the pacing of the playback's events.

#include <windows.h>
// The headers below need windows.h first.
#include <mmsystem.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "audio/capture_input_stream.h"
#include "audio/stream_layer.h"
#include "capture_pacing.h"
#include "winmm_counters.h"

namespace brimvale {

class WinmmCapture final : public CaptureInputStream {
public:
    // Opens the default input with its device buffers queued and the device
    // running; input is kept only between start and stop.
    static StreamResult open(WinmmCapture** stream, const StreamFormat& format,
                             CapturePacing& pacing, WinmmCounters& counters) noexcept;

    StreamResult unprepareHeader(BufferHeader& header) noexcept override;
    StreamResult start() noexcept override;
    StreamResult close() noexcept override;

private:
    WinmmCapture(CapturePacing& pacing, WinmmCounters& counters, std::uint32_t sampleRate) noexcept
        : CaptureInputStream(counters, nullptr, sampleRate), pacing_(pacing) {}
    ~WinmmCapture();

    static constexpr std::size_t kDeviceBuffers = 16;
    static constexpr std::size_t kDeviceBufferSamples = 220;  // 10 ms at 22050 Hz

    struct DeviceBuffer {
        WAVEHDR wave{};
        std::array<Sample, kDeviceBufferSamples> samples{};
    };

    void run() noexcept;
    // The capture thread's steps.
    void harvestDeviceBuffers() noexcept;
    void watchForStall() noexcept;

    HWAVEIN device_ = nullptr;
    HANDLE wakeup_ = nullptr;  // set by the device as each buffer is done, and by close
    CapturePacing& pacing_;
    std::array<DeviceBuffer, kDeviceBuffers> buffers_{};
    std::atomic<bool> closing_{false};
    std::atomic<std::uint32_t> harvested_{0};  // device buffers come back since open
    std::thread thread_;

    // The capture thread's alone.
    std::size_t nextDone_ = 0;  // the device buffer that finishes next
    std::uint64_t lastHarvestMs_ = 0;
};

}  // namespace brimvale
