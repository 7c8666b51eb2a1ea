#pragma once
// How the panel offers the spectrum window without changing: "Spectrum…" in
// its system menu (Alt+Space) and the same command on Ctrl+Shift+S, caught by
// a message filter on the dialog's modal loop. The window is owned by the
// panel, so it closes with it; nothing of it is remembered.

#include <windows.h>

#include <memory>

#include "window_commands.h"

namespace brimvale {
class AudioEngine;
}

namespace brimvale::win32 {

class SpectrumWindow;

inline constexpr UINT kSpectrumSysCommand = kSpectrumWindowCommand.systemCommand;

class SpectrumMenu {
public:
    // The engine must outlive the menu.
    explicit SpectrumMenu(AudioEngine& engine) noexcept;
    ~SpectrumMenu();
    SpectrumMenu(const SpectrumMenu&) = delete;
    SpectrumMenu& operator=(const SpectrumMenu&) = delete;

    // At the panel's WM_INITDIALOG: the menu entry and the shortcut.
    void attach(HWND panel);
    // The panel's WM_SYSCOMMAND: true when it was the spectrum's.
    bool onSysCommand(WPARAM command);
    void open();

private:
    static LRESULT CALLBACK filterKeys(int code, WPARAM wParam, LPARAM lParam);

    AudioEngine& engine_;
    HWND panel_ = nullptr;
    HHOOK hook_ = nullptr;
    std::unique_ptr<SpectrumWindow> window_;
};

}  // namespace brimvale::win32
