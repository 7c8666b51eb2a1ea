#pragma once
// The program's audio engine on a simulated sound card, with short names for
// what the tests look at: the pump, the settings, the devices.

#include <memory>
#include <string_view>

#include "audio/simulated/simulated_device.h"
#include "audio_engine.h"

namespace brimvale::test {

struct AudioRig {
    // customSliders, if given, stands for the panel's sliders instead of `sliders`.
    explicit AudioRig(const SimulatedDevice::Options& options = {},
                      const SliderPositions* customSliders = nullptr)
        : device(options), engine(AudioEngine::create(device, customSliders)) {}

    // The engine's start-up: buffers cleared, gain table filled, streams started.
    std::string_view start() { return engine->start(); }

    // The panel's way into a mode: a hum mode asks for the retune first.
    void chooseHumMode(ProcessingMode mode) { engine->selectMode(mode); }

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

    // Declared first, so the engine, which closes its streams, goes first.
    SimulatedDevice device;
    std::unique_ptr<AudioEngine> engine;
    BlockPump* const pump = &engine->pump;
    AtomicSliderPositions& sliders = engine->sliders;
    LiveSettings& settings = engine->settings;
    HumCanceller& canceller = engine->canceller;
    HumRetuneRequest& retune = engine->retune;
    AudioDevices& devices = engine->devices;
};

}  // namespace brimvale::test
