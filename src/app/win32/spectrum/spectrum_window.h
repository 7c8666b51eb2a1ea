#pragma once
// The spectrum window as a native window owned by the panel: one choice box
// per choice the spectrum controller offers (with its text field, where it
// has one), above a picture it paints itself
// (see spectrum_painting.h). Ten times a second the controller drains the
// engine's tap and the window repaints; the sound never waits for it.

#include <windows.h>

#include <vector>

#include "spectrum_controller.h"

namespace brimvale::win32 {

inline constexpr const wchar_t* kSpectrumWindowClass = L"BrimvaleSpectrum";
inline constexpr const wchar_t* kSpectrumWindowTitle = L"Brimvale spectrum";
// The choice boxes' identifiers: the first, then one up for each further
// choice; their fields' likewise.
inline constexpr int kSpectrumFirstChoiceId = 101;
inline constexpr int kSpectrumFirstFieldId = 201;

class SpectrumWindow {
public:
    static constexpr UINT kRefreshMs = SpectrumController::kRefreshMs;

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
    static LRESULT CALLBACK fieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR window);
    void makeChoices();
    void layoutChoices();
    void refresh();
    void paint(HDC dc);
    void onChoice(int id);
    void onField(int id, int code);
    // A choice's box and field as the controller has them now.
    void showChoice(std::size_t index);

    SpectrumController controller_;
    HWND window_ = nullptr;
    std::vector<HWND> choiceBoxes_;
    std::vector<int> choiceWidths_;
    std::vector<HWND> choiceFields_;  // per choice; null for none
    std::vector<HWND> fieldUnits_;
    HFONT font_ = nullptr;
};

}  // namespace brimvale::win32
