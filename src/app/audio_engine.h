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
#include "audio/stream_health.h"
#include "dsp/signal_chain_parts.h"
#include "export/history_export.h"
#include "export_view_relay.h"

namespace brimvale {

// The slider mirrors in the parts are what the block events read, never the widgets.
struct AudioEngine : SignalChainParts {
    // health: where the backend can lose and regain its streams while running; may be null.
    explicit AudioEngine(AudioBackend& backend, const StreamHealthSource* health = nullptr) noexcept
        : streamHealth(health), devices(backend, pump) {}
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    static std::unique_ptr<AudioEngine> create(AudioBackend& backend,
                                               const StreamHealthSource* health = nullptr) {
        return std::make_unique<AudioEngine>(backend, health);
    }

    BlockPump pump{chain};
    // The export's texts reach whichever panel is attached to the relay.
    ExportViewRelay exportView;
    HistoryExport historyExport{pump, exportView};
    const StreamHealthSource* streamHealth;
    // Last member: destroyed first, so its streams are closed before anything they use goes.
    AudioDevices devices;
};

}  // namespace brimvale
