#pragma once
// Everything the audio side needs for one run of the program, made once at
// start-up and kept until the end: the signal chain's parts (slider mirror,
// live settings, gain table, canceller and its retune request), the block pump
// with its history ring, the history export, and the audio devices on the
// given backend. No toolkit here: every front end, the live harness and the
// test rig run the program's audio side through this one engine.
// The history ring alone is 13.2 MB, so an engine is always made on the heap.

#include <memory>
#include <string_view>

#include "audio/audio_devices.h"
#include "audio/block_pump.h"
#include "audio/stream_health.h"
#include "dsp/signal_chain_parts.h"
#include "export/history_export.h"
#include "export_view_relay.h"

namespace brimvale {

struct AudioEngine : SignalChainParts {
    // customSliders: see SignalChainParts.
    explicit AudioEngine(AudioBackend& backend,
                         const SliderPositions* customSliders = nullptr) noexcept
        : SignalChainParts(customSliders), devices(backend, pump) {}
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    static std::unique_ptr<AudioEngine> create(AudioBackend& backend,
                                               const SliderPositions* customSliders = nullptr) {
        return std::make_unique<AudioEngine>(backend, customSliders);
    }

    // Zeroes the capture buffers and the whole history, fills the gain table
    // and starts both streams, in that order, so that everything a block event
    // reads is ready before the first one can run. Returns the text of the
    // step that failed, empty on success. Once per run, user-interface thread.
    std::string_view start() noexcept;

    // Which canceller the hum modes run; the next hum-mode block takes it up
    // with a fresh start. Any thread; the panel offers no choice.
    void chooseCanceller(CancellerChoice choice) noexcept { settings.setCanceller(choice); }

    // Stops both streams; when it returns no block event runs or can follow.
    void stop() noexcept { devices.stop(); }

    BlockPump pump{chain};
    // The export's texts reach whichever panel is attached to the relay.
    ExportViewRelay exportView;
    HistoryExport historyExport{pump, exportView};
    // Where the backend can lose and regain its streams while running (a
    // sound server that restarts); null where it cannot. Set before start.
    const StreamHealthSource* streamHealth = nullptr;
    // Last member: destroyed first, so its streams are closed before anything they use goes.
    AudioDevices devices;
};

}  // namespace brimvale
