#pragma once
// Everything the audio side needs for one run of the program, made once at
// start-up and kept until the end: the signal chain's parts (slider mirror,
// live settings, gain table, canceller and its retune request), the block pump
// with its history ring, the history export, and the audio devices on the
// given backend. No toolkit here: every front end, the live harness and the
// test rig run the program's audio side through this one engine, and only
// through its operations. Its parts stay inside.
// The history ring alone is 13.2 MB, so an engine is always made on the heap.

#include <cmath>
#include <memory>
#include <string_view>

#include "analysis/analysis_tap.h"
#include "audio/audio_devices.h"
#include "audio/block_pump.h"
#include "audio/stream_health.h"
#include "dsp/block_observers.h"
#include "dsp/signal_chain_parts.h"
#include "export/history_export.h"
#include "export_view_relay.h"

namespace brimvale {

class AudioEngine {
public:
    // customSliders, when given, stands in for the slider mirror as what the
    // block events read (a test's instrumented sliders); it must outlive the engine.
    explicit AudioEngine(AudioBackend& backend,
                         const SliderPositions* customSliders = nullptr) noexcept
        : backend_(backend), parts_(customSliders), devices_(backend, pump_) {
        // Before any stream can run: the block events read it without a fence.
        observers_.add(analysisTap_);
        parts_.chain.observer = &observers_;
    }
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

    // Stops both streams; when it returns no block event runs or can follow.
    void stop() noexcept { devices_.stop(); }
    bool running() const noexcept { return devices_.running(); }

    // Whether sound can flow, as the backend sees it; any thread, never waiting.
    StreamHealth streamHealth() const noexcept { return backend_.streamHealth(); }

    // The mode boxes: a hum mode restarts the canceller's learning for its frequency.
    void selectMode(ProcessingMode mode) noexcept { parts_.selectMode(mode); }
    // Which canceller the hum modes run; the next hum-mode block takes it up
    // with a fresh start. Any thread; the panel offers no choice, the spectrum
    // window does.
    void chooseCanceller(CancellerChoice choice) noexcept { parts_.settings.setCanceller(choice); }
    CancellerChoice cancellerChoice() const noexcept { return parts_.settings.canceller(); }
    // The second buzz the hum modes remove beside the mains, Hz; 0 for none.
    void chooseOtherBuzz(double fundamental) noexcept {
        parts_.settings.setOtherBuzzMillihertz(
            fundamental > 0.0 ? int(std::lround(fundamental * 1000.0)) : 0);
    }
    double otherBuzzChoice() const noexcept {
        return parts_.settings.otherBuzzMillihertz() * 0.001;
    }

    // Copies of each block, input and output, for the spectrum window while it
    // listens; one reader, on the user-interface thread.
    AnalysisTap& analysisTap() noexcept { return analysisTap_; }
    // One more observer of each block, input and output, on the block-event
    // thread (the recorder's hand-off). Before start only; false when there is
    // no room for another.
    bool addBlockObserver(BlockObserver& observer) noexcept { return observers_.add(observer); }
    // The sliders, mirrored for the block events.
    void setFeedbackPosition(int position) noexcept {
        parts_.sliders.setFeedbackPosition(position);
    }
    void setVolumePosition(int position) noexcept { parts_.sliders.setVolumePosition(position); }

    // The export's texts go to view from now on; null drops them.
    void attachView(ExportView* view) noexcept { exportView_.attach(view); }
    // Save and the spinners, as HistoryExport's operations of the same names.
    void setSaveDefaults() noexcept { historyExport_.setDefaults(); }
    void save() noexcept { historyExport_.save(); }
    int stepFileNumber(int delta) noexcept { return historyExport_.stepFileNumber(delta); }
    int stepSaveSeconds(int delta) noexcept { return historyExport_.stepSaveSeconds(delta); }

    // What the block events see, for the tests, benches and live harness to look at.
    ProcessingMode mode() const noexcept { return parts_.settings.mode(); }
    const SliderPositions& sliders() const noexcept { return parts_.sliders; }
    const GainTable& gains() const noexcept { return parts_.gains; }
    const HumCanceller& canceller() const noexcept { return parts_.canceller; }
    // The frequency the canceller is still to restart for, 0 for none.
    int pendingRetune() const noexcept { return parts_.retune.pending(); }
    const BlockPump& pump() const noexcept { return pump_; }

private:
    AudioBackend& backend_;
    SignalChainParts parts_;
    AnalysisTap analysisTap_;
    BlockObservers observers_;
    BlockPump pump_{parts_.chain};
    // The export's texts reach whichever panel is attached to the relay.
    ExportViewRelay exportView_;
    HistoryExport historyExport_{pump_, exportView_};
    // Last member: destroyed first, so its streams are closed before anything they use goes.
    AudioDevices devices_;
};

}  // namespace brimvale
