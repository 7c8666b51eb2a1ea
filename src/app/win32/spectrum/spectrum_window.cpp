#include "spectrum_window.h"

#include <algorithm>
#include <string>

#include "spectrum_painting.h"
#include "win32/further_window.h"
#include "win32/wide_text.h"

namespace brimvale::win32 {
namespace {

// The choice boxes' identifiers: the first, then one up for each further choice.
constexpr int kFirstChoiceId = 101;
constexpr UINT_PTR kRefreshTimer = 1;
constexpr int kChoicesHeight = 34;
constexpr int kChoiceGap = 8;

// A drop-down list of the choice's sentences, and the width that shows the longest.
HWND makeChoiceBox(HWND parent, int id, const SpectrumChoice& choice, HFONT font, int& width) {
    const HWND box = CreateWindowExW(
        0, L"COMBOBOX", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 0, 10,
        200, parent, reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const HDC dc = GetDC(box);
    const HGDIOBJ oldFont = SelectObject(dc, font);
    width = 0;
    for (const std::string& sentence : choice.sentences) {
        const std::wstring item = widen(sentence);
        SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
        SIZE extent{};
        GetTextExtentPoint32W(dc, item.c_str(), int(item.size()), &extent);
        width = std::max(width, int(extent.cx));
    }
    SelectObject(dc, oldFont);
    ReleaseDC(box, dc);
    // Room for the arrow button and the box's edges.
    width += GetSystemMetrics(SM_CXVSCROLL) + 16;
    SendMessageW(box, CB_SETCURSEL, WPARAM(choice.chosen), 0);
    return box;
}

}  // namespace

SpectrumWindow::SpectrumWindow(AudioEngine& engine) : controller_(engine) {}

SpectrumWindow::~SpectrumWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
}

bool SpectrumWindow::create(HWND owner) {
    if (!registerWindowClass(kSpectrumWindowClass, &windowProc, CS_HREDRAW | CS_VREDRAW, nullptr))
        return false;
    font_ = messageFont();
    // Owned by the panel: above it, and destroyed with it.
    const HWND made = CreateWindowExW(
        0, kSpectrumWindowClass, kSpectrumWindowTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
        CW_USEDEFAULT, CW_USEDEFAULT, 980, 560, owner, nullptr, GetModuleHandleW(nullptr), this);
    if (made == nullptr) return false;
    controller_.OnShow();
    SetTimer(window_, kRefreshTimer, kRefreshMs, nullptr);
    refresh();
    ShowWindow(window_, SW_SHOWNORMAL);
    return true;
}

void SpectrumWindow::bringForward() { win32::bringForward(window_); }

LRESULT CALLBACK SpectrumWindow::windowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    auto* self = windowObject<SpectrumWindow>(window, message, lParam);
    if (self != nullptr && message == WM_NCCREATE) self->window_ = window;
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT SpectrumWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: makeChoices(); return 0;
        case WM_SIZE: layoutChoices(); return 0;
        case WM_TIMER:
            if (wParam == kRefreshTimer) refresh();
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) == CBN_SELCHANGE) onChoice(LOWORD(wParam));
            return 0;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT paintInfo;
            const HDC dc = BeginPaint(window_, &paintInfo);
            paint(dc);
            EndPaint(window_, &paintInfo);
            return 0;
        }
        case WM_PRINTCLIENT: paint(reinterpret_cast<HDC>(wParam)); return 0;
        case WM_DESTROY:
            KillTimer(window_, kRefreshTimer);
            controller_.OnHide();
            return 0;
        case WM_NCDESTROY: {
            const LRESULT result = DefWindowProcW(window_, message, wParam, lParam);
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            window_ = nullptr;
            if (font_ != nullptr) DeleteObject(font_);
            font_ = nullptr;
            return result;
        }
        default: return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void SpectrumWindow::makeChoices() {
    const std::vector<SpectrumChoice>& choices = controller_.choices();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        int width = 0;
        choiceBoxes_.push_back(
            makeChoiceBox(window_, kFirstChoiceId + int(i), choices[i], font_, width));
        choiceWidths_.push_back(width);
    }
}

void SpectrumWindow::layoutChoices() {
    int left = kChoiceGap;
    for (std::size_t i = 0; i < choiceBoxes_.size(); ++i) {
        MoveWindow(choiceBoxes_[i], left, 6, choiceWidths_[i], 200, TRUE);
        left += choiceWidths_[i] + kChoiceGap;
    }
}

void SpectrumWindow::onChoice(int id) {
    const std::size_t index = std::size_t(id - kFirstChoiceId);
    if (id < kFirstChoiceId || index >= choiceBoxes_.size()) return;
    controller_.OnChoice(index, int(SendMessageW(choiceBoxes_[index], CB_GETCURSEL, 0, 0)));
    InvalidateRect(window_, nullptr, FALSE);
}

void SpectrumWindow::refresh() {
    controller_.OnRefreshTimer();
    RECT below;
    GetClientRect(window_, &below);
    below.top = kChoicesHeight;
    InvalidateRect(window_, &below, FALSE);
}

void SpectrumWindow::paint(HDC dc) {
    RECT client;
    GetClientRect(window_, &client);
    const int width = client.right;
    const int height = client.bottom;
    if (width <= 0 || height <= 0) return;
    // Drawn off screen and copied in one go: no flicker at ten frames a second.
    const HDC memory = CreateCompatibleDC(dc);
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    SetDCBrushColor(memory, GetSysColor(COLOR_BTNFACE));
    FillRect(memory, &client, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    paintSpectrum(memory, {0, kChoicesHeight, width, height}, controller_, font_);
    BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

}  // namespace brimvale::win32
