#pragma once
// The control panel as a native dialog, built from the layout table: a view
// of the PanelController. The dialog procedure is its message table, routing
// each (control, notification) to the controller's handler; the controller
// drives the boxes, sliders and texts back through PanelView. Every way of
// closing the panel (Quit, Enter, Escape, the close box, Alt+F4) reaches the
// controller's Quit, which stops the streams before the panel ends.

#include <windows.h>

#include "panel_controller.h"
#include "panel_view.h"
#include "record_menu.h"
#include "spectrum_menu.h"

namespace brimvale::win32 {

class PanelDialog final : public PanelView {
public:
    // The engine must outlive the dialog.
    explicit PanelDialog(AudioEngine& engine)
        : spectrum_(engine), record_(engine), controller_(engine, *this) {}
    PanelDialog(const PanelDialog&) = delete;
    PanelDialog& operator=(const PanelDialog&) = delete;

    // Runs the panel modally until it is closed. False if the window could not be made.
    bool run(HINSTANCE instance);

    void setStatusText(std::string_view text) override;
    void setFileNameText(std::string_view text) override;
    void setLengthText(std::string_view text) override;
    void tickModeBox(ProcessingMode mode) override;
    void setSliderPositions(int feedback, int volume) override;
    void endPanel() override;

private:
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);

    void onCommand(int id, int code);
    LRESULT onNotify(const NMHDR& header);
    void onSliderMoved(HWND slider);
    void paintMinimised();
    void setText(int id, std::string_view text);

    HWND window_ = nullptr;
    HICON largeIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    int endCommand_ = IDOK;
    // The spectrum window, offered in the system menu and on its shortcut.
    SpectrumMenu spectrum_;
    // The Record window beside it in the system menu, with the program's
    // recorder: made before the streams start, destroyed after they stop.
    RecordMenu record_;
    // Last member: destroyed first, so the streams stop before the view goes.
    PanelController controller_;
};

}  // namespace brimvale::win32
