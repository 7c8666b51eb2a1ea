#pragma once
// The running program's audio side assembled around a simulated device: the
// settings, gain table, canceller and pump that the panel would own, and the
// AudioDevices that starts and stops the streams.

#include <memory>

#include "audio/audio_devices.h"
#include "audio/block_pump.h"
#include "audio/simulated_device.h"
#include "dsp/block_processor.h"
#include "dsp/gain_table.h"

namespace brimvale::test {

struct AudioRig {
    // customSliders, if given, stands for the panel's sliders instead of `sliders`.
    explicit AudioRig(const SimulatedDevice::Options& options = {},
                      const SliderPositions* customSliders = nullptr)
        : settings(customSliders != nullptr ? *customSliders : sliders), device(options) {
        fillGainTable(gains);
        pump->clearBuffers();
    }

    // Streams closed before anything they call into goes away.
    ~AudioRig() { devices.stop(); }

    AtomicSliderPositions sliders;
    LiveSettings settings;
    GainTable gains{};
    HumCanceller canceller;
    HumRetuneRequest retune;
    SignalChain chain{settings, gains, canceller, retune};
    std::unique_ptr<BlockPump> pump = std::make_unique<BlockPump>(chain);
    SimulatedDevice device;
    AudioDevices devices{device, *pump};

    // The panel's way into a hum mode: the retune first, then the mode.
    void chooseHumMode(ProcessingMode mode) {
        retune.request(mode == ProcessingMode::HumNull60 ? 60 : 50);
        settings.setMode(mode);
    }

    int slotOf(const BufferHeader* header) const {
        for (int i = 0; i < kHistorySlots; ++i) {
            if (&pump->playbackHeader(i) == header) return i;
        }
        return -1;
    }
    int captureBufferOf(const BufferHeader* header) const {
        for (int i = 0; i < kCaptureBuffers; ++i) {
            if (&pump->captureHeader(i) == header) return i;
        }
        return -1;
    }
};

}  // namespace brimvale::test
