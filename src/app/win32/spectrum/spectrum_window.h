#pragma once
// The spectrum window as a native window owned by the panel: three choice
// boxes (what to show, how many seconds, which canceller) above a picture it
// paints itself (see spectrum_painting.h). Ten times a second it drains the
// engine's tap into the analysis and repaints; the sound never waits for it.

#include <windows.h>

#include <memory>

#include "spectrum_analysis.h"

namespace brimvale {
class AudioEngine;
}

namespace brimvale::win32 {

inline constexpr const wchar_t* kSpectrumWindowClass = L"BrimvaleSpectrum";
inline constexpr const wchar_t* kSpectrumWindowTitle = L"Brimvale spectrum";

class SpectrumWindow {
public:
    static constexpr UINT kRefreshMs = 100;

    // The engine must outlive the window.
    explicit SpectrumWindow(AudioEngine& engine);
    ~SpectrumWindow();
    SpectrumWindow(const SpectrumWindow&) = delete;
    SpectrumWindow& operator=(const SpectrumWindow&) = delete;

    // Makes and shows the window, owned by the panel. False if it could not be made.
    bool create(HWND owner);
    bool isOpen() const noexcept { return window_ != nullptr; }
    void bringForward();

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void makeChoices();
    void layoutChoices();
    void refresh();
    void paint(HDC dc);
    void onChoice(int id);

    AudioEngine& engine_;
    std::unique_ptr<SpectrumAnalysis> analysis_;
    HWND window_ = nullptr;
    HWND sourceChoice_ = nullptr;
    HWND secondsChoice_ = nullptr;
    HWND cancellerChoice_ = nullptr;
    HFONT font_ = nullptr;
    int source_ = 0;  // 0 output, 1 input, 2 both
    int seconds_ = 20;
};

}  // namespace brimvale::win32
