#pragma once
// The control panel's behaviour, whatever toolkit draws it: the panel's
// initialisation, the five mode handlers, the slider mirror, Save and the two
// spinners, and Quit. Handlers carry the names of the classic dialog model
// ("On" and what they handle) so that a view's message table reads as a list
// of (control, notification, handler) rows. User-interface thread only.

#include <string_view>

#include "audio_engine.h"
#include "panel_view.h"
#include "stream_health_status.h"

namespace brimvale {

class PanelController {
public:
    // The engine and the view must outlive the controller.
    PanelController(AudioEngine& engine, PanelView& view) noexcept;
    // Stops the streams if Quit has not, so no block event outlives the panel.
    ~PanelController();
    PanelController(const PanelController&) = delete;
    PanelController& operator=(const PanelController&) = delete;

    // The panel's initialisation, once the view has bound its controls: the
    // mode boxes and mode to Straight thru, the sliders to their starting
    // positions, then the engine started; the status line says how it went.
    void OnInitDialog();

    // Mode boxes: every click, also on the box already ticked, ticks that box
    // alone; a hum box restarts the canceller's learning for its frequency.
    void OnStraightThru();
    void OnDoubleFrequency();
    void OnHalfFrequency();
    void OnHumNull60();
    void OnHumNull50();

    // Every position a slider takes, mirrored for the block events.
    void OnFeedbackMoved(int position);
    void OnVolumeMoved(int position);

    // Save and the spinners, handed to the history export. The spinners'
    // handlers answer what the spinner is to be told: 0, complete the change.
    void OnSave();
    int OnFileNumberDelta(int delta);
    int OnLengthDelta(int delta);

    // While the streams run, on a timer the view owns (a few times a second):
    // the status line shows the failure text of a stream the sound server
    // lost, and the greeting once sound flows again. Changes nothing when
    // nothing changed, nor where the streams are never lost.
    void OnStreamHealthTimer();

    // Quit, by any path: the streams are stopped first, then the panel ends.
    void OnOK();
    void OnCancel();

    static constexpr std::string_view kGreeting = "Brimvale lives!";

private:
    void selectMode(ProcessingMode mode);
    void quit();

    AudioEngine& engine_;
    PanelView& view_;
    StreamHealthStatus healthStatus_;
};

}  // namespace brimvale
