#pragma once
// The control panel as a native dialog, built from the layout table. Its
// initialisation starts the audio side, its handlers turn clicks into modes
// and saves, and every way of closing it (Quit, Enter, Escape, the close box,
// Alt+F4) stops the streams before it ends.

#include <windows.h>

#include <string_view>

#include "export/export_view.h"

namespace brimvale {

struct AudioEngine;

namespace win32 {

class PanelDialog final : public ExportView {
public:
    // The engine must outlive the dialog.
    explicit PanelDialog(AudioEngine& engine) noexcept : engine_(engine) {}
    PanelDialog(const PanelDialog&) = delete;
    PanelDialog& operator=(const PanelDialog&) = delete;

    // Runs the panel modally until it is closed. False if the window could not be made.
    bool run(HINSTANCE instance);

    void setStatusText(std::string_view text) override;
    void setFileNameText(std::string_view text) override;
    void setLengthText(std::string_view text) override;

private:
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);

    void onInitDialog();
    void onCommand(int id, int code);
    LRESULT onNotify(const NMHDR& header);
    void onSliderMoved(HWND slider);
    void paintMinimised();
    void tickModeBox(int boxId);
    void selectMode(int boxId);
    void quit(int command);
    void setText(int id, std::string_view text);

    AudioEngine& engine_;
    HWND window_ = nullptr;
    HICON largeIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
};

}  // namespace win32
}  // namespace brimvale
