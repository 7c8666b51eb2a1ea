#include "panel_controller.h"

#include "dsp/live_settings.h"

namespace brimvale {

PanelController::PanelController(AudioEngine& engine, PanelView& view) noexcept
    : engine_(engine), view_(view), healthStatus_(kGreeting) {}

PanelController::~PanelController() {
    engine_.stop();
    engine_.attachView(nullptr);
}

void PanelController::OnInitDialog() {
    // The export's texts go to this panel from now on.
    engine_.attachView(&view_);
    // Straight thru ticked, the other four cleared, and the mode to match.
    view_.tickModeBox(ProcessingMode::StraightThru);
    engine_.selectMode(ProcessingMode::StraightThru);
    // Sliders to their starting positions. The mirror is set here as well: a
    // slider already at its position reports no move.
    view_.setSliderPositions(kDefaultFeedbackPosition, kDefaultVolumePosition);
    OnFeedbackMoved(kDefaultFeedbackPosition);
    OnVolumeMoved(kDefaultVolumePosition);
    // Buffers, history and gain table ready, then the streams started.
    const std::string_view failure = engine_.start();
    if (!failure.empty()) {
        // Silent: the export's defaults stay unset and its boxes empty.
        view_.setStatusText(failure);
        return;
    }
    engine_.setSaveDefaults();
    view_.setStatusText(kGreeting);
    healthStatus_.started();
}

void PanelController::OnStreamHealthTimer() {
    const std::string_view text = healthStatus_.poll(engine_.streamHealth());
    if (!text.empty()) view_.setStatusText(text);
}

void PanelController::selectMode(ProcessingMode mode) {
    view_.tickModeBox(mode);
    engine_.selectMode(mode);
}

void PanelController::OnStraightThru() { selectMode(ProcessingMode::StraightThru); }
void PanelController::OnDoubleFrequency() { selectMode(ProcessingMode::DoubleFrequency); }
void PanelController::OnHalfFrequency() { selectMode(ProcessingMode::HalfFrequency); }
void PanelController::OnHumNull60() { selectMode(ProcessingMode::HumNull60); }
void PanelController::OnHumNull50() { selectMode(ProcessingMode::HumNull50); }

void PanelController::OnFeedbackMoved(int position) { engine_.setFeedbackPosition(position); }
void PanelController::OnVolumeMoved(int position) { engine_.setVolumePosition(position); }

void PanelController::OnSave() { engine_.save(); }
int PanelController::OnFileNumberDelta(int delta) { return engine_.stepFileNumber(delta); }
int PanelController::OnLengthDelta(int delta) { return engine_.stepSaveSeconds(delta); }

void PanelController::OnOK() { quit(); }
void PanelController::OnCancel() { quit(); }

void PanelController::quit() {
    healthStatus_.stopped();
    // Streams first: when stop returns no block event runs or can follow, so
    // none outlives the panel and its sliders.
    engine_.stop();
    view_.endPanel();
}

}  // namespace brimvale
