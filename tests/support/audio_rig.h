#pragma once
// The audio side on a simulated sound card, its parts in the open for the
// tests of the pump and the devices to set and look at: the signal chain's
// parts, the pump and the devices. Started as the program's engine starts.
// The program itself runs them only through AudioEngine.

#include <memory>
#include <string_view>

#include "audio/audio_devices.h"
#include "audio/block_pump.h"
#include "audio/simulated/simulated_device.h"
#include "dsp/signal_chain_parts.h"

namespace brimvale::test {

struct AudioRig {
    // customSliders, if given, stands for the panel's sliders instead of `sliders`.
    explicit AudioRig(const SimulatedDevice::Options& options = {},
                      const SliderPositions* customSliders = nullptr)
        : device(options), side(std::make_unique<Side>(device, customSliders)) {}

    // Buffers cleared, gain table filled, streams started.
    std::string_view start() {
        pump->clearBuffers();
        fillGainTable(side->parts.gains);
        return devices.start();
    }

    // The panel's way into a mode: a hum mode asks for the retune first.
    void chooseHumMode(ProcessingMode mode) { side->parts.selectMode(mode); }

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

    // The history ring alone is 13.2 MB: on the heap.
    struct Side {
        Side(AudioBackend& backend, const SliderPositions* customSliders)
            : parts(customSliders), devices(backend, pump) {}
        SignalChainParts parts;
        BlockPump pump{parts.chain};
        // Last: closes its streams before anything they use goes.
        AudioDevices devices;
    };

    // Declared first, so the side, which closes its streams, goes first.
    SimulatedDevice device;
    std::unique_ptr<Side> side;
    BlockPump* const pump = &side->pump;
    AtomicSliderPositions& sliders = side->parts.sliders;
    LiveSettings& settings = side->parts.settings;
    HumCanceller& canceller = side->parts.canceller;
    HumRetuneRequest& retune = side->parts.retune;
    AudioDevices& devices = side->devices;
};

}  // namespace brimvale::test
