/*
 * Puts a row of drop-down lists, some with a text field and a unit label, above a picture redrawn
 * on a timer. Messages pass from windowProc to handle, which turns the lists' and fields'
 * notifications into controller calls by index; showChoice copies the controller's state back into
 * the controls. The four choice vectors run in step, and their index is also the offset within the
 * control identifiers. create loads the font first, because the controls are made while
 * CreateWindowExW is still running.
 */
#include "spectrum_window.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "spectrum_layout.h"
#include "spectrum_painting.h"
#include "win32/further_window.h"
#include "win32/wide_text.h"

namespace brimvale::win32 {
namespace {

// A choice's index is added to both bases, 101 and 201, so the two ranges stay apart for up to 100
// choices.
constexpr int kFirstChoiceId = kSpectrumFirstChoiceId;
constexpr int kFirstFieldId = kSpectrumFirstFieldId;
constexpr UINT_PTR kRefreshTimer = 1;
constexpr int kChoicesHeight = 34;
constexpr int kChoiceGap = 8;
constexpr int kFieldHeight = 22;
constexpr int kUnitWidth = 24;
// Enter in a choice's field, sent by the field to the window with the field's identifier.
constexpr UINT kFieldEnter = WM_APP + 1;

// A drop-down list of the choice's sentences, and the width that shows the longest.
HWND makeChoiceBox(HWND parent, int id, const SpectrumChoice& choice, HFONT font, int& width) {
    const HWND box = CreateWindowExW(
        0, L"COMBOBOX", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 0, 10,
        200, parent, reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const HDC dc = GetDC(box);
    // A fresh device context has the system font selected, so the box's own font goes in before
    // measuring.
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
    // handle still runs for the closing messages here, while the controller and the vectors exist:
    // members go only after this body.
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
    // WM_CREATE comes before CreateWindowExW returns, and its handler needs window_ as the
    // controls' parent, so the handle is stored this early.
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
            if (LOWORD(wParam) >= kFirstFieldId) onField(LOWORD(wParam), HIWORD(wParam));
            return 0;
        // The message number, 0x8001, stands in for a notification code; it differs from EN_CHANGE
        // (0x0300) and EN_KILLFOCUS (0x0200), so onField can tell the three apart.
        case kFieldEnter: onField(int(wParam), int(kFieldEnter)); return 0;
        // paint covers the whole client area itself; erasing first would show as flicker.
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
        // The child controls are gone by now, so the font they used can be deleted. window_ is
        // cleared only after the default handling, which still needs it.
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

LRESULT CALLBACK SpectrumWindow::fieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR id, DWORD_PTR window) {
    if (message == WM_KEYDOWN && wParam == VK_RETURN) {
        SendMessageW(reinterpret_cast<HWND>(window), kFieldEnter, WPARAM(id), 0);
        return 0;
    }
    if (message == WM_CHAR && wParam == L'\r') return 0;  // no beep
    // A subclass has to be taken off before its window is gone; the message still goes on to the
    // edit control.
    if (message == WM_NCDESTROY) RemoveWindowSubclass(field, &fieldProc, id);
    return DefSubclassProc(field, message, wParam, lParam);
}

// Runs inside WM_CREATE. The controls get provisional places and sizes; layoutChoices gives the
// real ones on WM_SIZE.
void SpectrumWindow::makeChoices() {
    const std::vector<SpectrumChoice>& choices = controller_.choices();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        int width = 0;
        choiceBoxes_.push_back(
            makeChoiceBox(window_, kFirstChoiceId + int(i), choices[i], font_, width));
        choiceWidths_.push_back(width);
        HWND field = nullptr;
        HWND unit = nullptr;
        if (choices[i].fieldItem >= 0) {
            const int id = kFirstFieldId + int(i);
            field = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", widen(choices[i].fieldText).c_str(),
                                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 10,
                                    10, window_, reinterpret_cast<HMENU>(INT_PTR(id)),
                                    GetModuleHandleW(nullptr), nullptr);
            SendMessageW(field, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
            SetWindowSubclass(field, &fieldProc, UINT_PTR(id),
                              reinterpret_cast<DWORD_PTR>(window_));
            unit = CreateWindowExW(0, L"STATIC", widen(choices[i].fieldUnit).c_str(),
                                   WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 10, 10, window_, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
            SendMessageW(unit, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        }
        // Null is stored too where a choice has no field, so that an index means the same choice
        // in all four vectors.
        choiceFields_.push_back(field);
        fieldUnits_.push_back(unit);
    }
}

// Places everything from left to right. With a first box 100 wide and a field of width W, the box
// starts at 8, the field at 116 - 4 = 112, the unit at 116 + W and the next box at 148 + W.
void SpectrumWindow::layoutChoices() {
    int left = kChoiceGap;
    for (std::size_t i = 0; i < choiceBoxes_.size(); ++i) {
        MoveWindow(choiceBoxes_[i], left, 6, choiceWidths_[i], 200, TRUE);
        left += choiceWidths_[i] + kChoiceGap;
        if (choiceFields_[i] == nullptr) continue;
        MoveWindow(choiceFields_[i], left - kChoiceGap / 2, 6, kChoiceFieldWidth, kFieldHeight,
                   TRUE);
        left += kChoiceFieldWidth;
        MoveWindow(fieldUnits_[i], left, 10, kUnitWidth, kFieldHeight - 4, TRUE);
        left += kUnitWidth + kChoiceGap;
    }
}

void SpectrumWindow::onField(int id, int code) {
    const std::size_t index = std::size_t(id - kFirstFieldId);
    if (id < kFirstFieldId || index >= choiceFields_.size() || choiceFields_[index] == nullptr) {
        return;
    }
    // Typing is only reported, with no showChoice, so the text is not rewritten under the user's
    // caret. showChoice's own SetWindowTextW arrives here as EN_CHANGE too, and returning at once
    // keeps that from going round.
    if (code == EN_CHANGE) {
        controller_.OnFieldEdit(index, narrow(textOf(choiceFields_[index])));
        return;
    }
    if (code == int(kFieldEnter)) {
        controller_.OnFieldEnter(index);
    } else if (code == EN_KILLFOCUS) {
        controller_.OnFieldLeave(index);
    } else {
        return;
    }
    showChoice(index);
}

void SpectrumWindow::showChoice(std::size_t index) {
    const SpectrumChoice& choice = controller_.choices()[index];
    // Setting the selection from code sends no CBN_SELCHANGE, so this does not come back through
    // onChoice.
    SendMessageW(choiceBoxes_[index], CB_SETCURSEL, WPARAM(choice.chosen), 0);
    // Equal text is left alone, as setting it again would move the caret.
    if (choiceFields_[index] != nullptr &&
        narrow(textOf(choiceFields_[index])) != choice.fieldText) {
        SetWindowTextW(choiceFields_[index], widen(choice.fieldText).c_str());
    }
    InvalidateRect(window_, nullptr, FALSE);
}

void SpectrumWindow::onChoice(int id) {
    const std::size_t index = std::size_t(id - kFirstChoiceId);
    if (id < kFirstChoiceId || index >= choiceBoxes_.size()) return;
    controller_.OnChoice(index, int(SendMessageW(choiceBoxes_[index], CB_GETCURSEL, 0, 0)));
    InvalidateRect(window_, nullptr, FALSE);
}

void SpectrumWindow::refresh() {
    if (controller_.OnRefreshTimer()) {
        for (std::size_t i = 0; i < choiceBoxes_.size(); ++i) showChoice(i);
    }
    // An ordinary tick invalidates only the picture; the top 34 pixels with the controls are left
    // out unless showChoice has just asked for the whole window.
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
    // Made compatible with dc, not memory: a new memory context holds a one-pixel monochrome
    // bitmap, and the picture would lose its colours.
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    SetDCBrushColor(memory, GetSysColor(COLOR_BTNFACE));
    FillRect(memory, &client, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    paintSpectrum(memory, {0, kChoicesHeight, width, height}, controller_, font_);
    BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    // A bitmap can't be deleted while it is selected, so the old one goes back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

}  // namespace brimvale::win32
