#pragma once
// Everything the audio side needs for one run of the program, made once at
// start-up and kept until the end: the slider positions the pump reads, the
// live settings, the gain table, the hum canceller and its retune request, the
// block pump with its history ring, the history export, and the audio devices
// on the given backend.
// The history ring alone is 13.2 MB, so an engine is always made on the heap.

#include <memory>

#include "audio/audio_devices.h"
#include "audio/block_pump.h"
#include "dsp/block_processor.h"
#include "dsp/gain_table.h"
#include "dsp/hum_canceller.h"
#include "dsp/hum_retune_request.h"
#include "dsp/live_settings.h"
#include "export/history_export.h"
#include "export_view_relay.h"

namespace brimvale {

struct AudioEngine {
    explicit AudioEngine(AudioBackend& backend) noexcept : devices(backend, pump) {}
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    static std::unique_ptr<AudioEngine> create(AudioBackend& backend) {
        return std::make_unique<AudioEngine>(backend);
    }

    // Mirrors of the panel's two sliders: the block events read these, never the widgets.
    AtomicSliderPositions sliders;
    LiveSettings settings{sliders};
    GainTable gains{};
    HumCanceller canceller;
    HumRetuneRequest retune;
    SignalChain chain{settings, gains, canceller, retune};
    BlockPump pump{chain};
    // The export's texts reach whichever panel is attached to the relay.
    ExportViewRelay exportView;
    HistoryExport historyExport{pump, exportView};
    // Last member: destroyed first, so its streams are closed before anything they use goes.
    AudioDevices devices;
};

}  // namespace brimvale
