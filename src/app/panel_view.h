#pragma once
// What the panel controller drives in a front end's window: the three text
// boxes (through ExportView), the five mode boxes, the two sliders, and the
// end of the panel's modal run. A view implements it and routes every user
// action to the controller.

#include "dsp/processing_mode.h"
#include "export/export_view.h"

namespace brimvale {

class PanelView : public ExportView {
public:
    // Ticks the box of mode and clears the other four, in the fixed order
    // Straight thru, 2 F, F / 2, Hum null (60Hz), Hum null (50Hz). Setting a
    // box from the program raises no click, so no handler runs another.
    virtual void tickModeBox(ProcessingMode mode) = 0;
    // Moves the Feedback slider, then the Volume slider; each is redrawn at once.
    virtual void setSliderPositions(int feedback, int volume) = 0;
    // Ends the modal run; the window and its controls go afterwards.
    virtual void endPanel() = 0;

protected:
    ~PanelView() = default;
};

}  // namespace brimvale
