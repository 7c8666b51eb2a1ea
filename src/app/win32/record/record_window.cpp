/*
 * Shows the recording controls, passes what the user does to the controller and displays the
 * controller's answers. create measures the font and makes the window; messages sent during that
 * call store the handle and build the controls, so font and base units have to be ready first.
 * After that the timer and the Start and Stop buttons end in showState. The control lists run
 * parallel to the controller's choices and texts, sharing their indices.
 */
#include "record_window.h"

#include <shlobj.h>

#include <algorithm>
#include <string>

#include "record_layout.h"
#include "spectrum_layout.h"
#include "win32/further_window.h"
#include "win32/wide_text.h"

namespace brimvale::win32 {
namespace {

constexpr int kFolderId = kRecordFolderId;
constexpr int kBrowseId = kRecordBrowseId;
constexpr int kStartId = kRecordStartId;
constexpr int kStopId = kRecordStopId;
constexpr int kFirstChoiceId = kRecordFirstChoiceId;
constexpr UINT_PTR kRefreshTimer = 1;
constexpr int kChoiceWidth = 150;  // dialog units: the longest item shows whole

// Takes 0xAARRGGBB and drops the alpha; COLORREF holds red in its low byte, so 0xFF102030 becomes
// 0x00302010.
COLORREF colourRef(std::uint32_t argb) {
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

}  // namespace

RecordWindow::RecordWindow(ProgramRecorder& recorder)
    : controller_(recorder, defaultRecordingFolder()) {}

// DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns, so handle still runs on live
// members. If the owner destroyed the window earlier, window_ is already null.
RecordWindow::~RecordWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
}

bool RecordWindow::create(HWND owner) {
    if (!registerWindowClass(kRecordWindowClass, &windowProc, 0,
                             reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)))
        return false;
    font_ = messageFont();
    // Dialog base units of the font, as a dialog works them out.
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(screen, font_);
    TEXTMETRICW textMetrics{};
    GetTextMetricsW(screen, &textMetrics);
    SIZE alphabet{};
    GetTextExtentPoint32W(screen, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                          &alphabet);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    // The 52 letters' width over 26 is twice the average letter; adding one and halving rounds it:
    // 338 gives 13, then 14 / 2 = 7. The minimum of 1 keeps sizes from collapsing to zero.
    baseX_ = std::max(1, int((alphabet.cx / 26 + 1) / 2));
    baseY_ = std::max(1, int(textMetrics.tmHeight));

    constexpr int kChoices = int(RecordController::kChoiceCount);
    constexpr int kLines = int(RecordController::kTextCount);
    // A horizontal dialog unit is a quarter of baseX_, a vertical one an eighth of baseY_: at base
    // 6, 150 units make 225 pixels. AdjustWindowRectEx then adds caption and borders.
    RECT frame{0, 0, kRecordForm.width() * baseX_ / 4,
               kRecordForm.height(kChoices, kLines) * baseY_ / 8};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    const std::wstring title = widen(kRecordTitle);
    // Owned by the panel: above it, and destroyed with it.
    const HWND made =
        CreateWindowExW(0, kRecordWindowClass, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                        frame.right - frame.left, frame.bottom - frame.top, owner, nullptr,
                        GetModuleHandleW(nullptr), this);
    if (made == nullptr) return false;
    // WM_NCCREATE has already set window_, and the controls exist by now. One refresh runs at once
    // so the window does not appear with empty text lines until the first tick.
    SetTimer(window_, kRefreshTimer, kRefreshMs, nullptr);
    controller_.OnRefreshTimer();
    showState();
    ShowWindow(window_, SW_SHOWNORMAL);
    return true;
}

void RecordWindow::bringForward() { win32::bringForward(window_); }

LRESULT CALLBACK RecordWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = windowObject<RecordWindow>(window, message, lParam);
    // Stored this early because WM_CREATE makes the child controls with window_ as their parent,
    // before CreateWindowExW has returned a handle.
    if (self != nullptr && message == WM_NCCREATE) self->window_ = window;
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT RecordWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: makeControls(); return 0;
        case WM_TIMER:
            if (wParam == kRefreshTimer) {
                controller_.OnRefreshTimer();
                showState();
            }
            return 0;
        case WM_COMMAND: onCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
        // A disabled edit box sends this message too, so the folder box takes the window's face
        // colour while changes are locked.
        case WM_CTLCOLORSTATIC:
            return colourOf(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_DESTROY: KillTimer(window_, kRefreshTimer); return 0;
        // The last message of the window: the child controls are gone, so their font can be
        // deleted. Clearing window_ makes isOpen false; the default procedure runs before that
        // because it needs the handle.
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

// Position and size come in dialog units. For a child window the menu argument carries the
// control's identifier; plain labels pass -1.
HWND RecordWindow::make(const wchar_t* kind, const std::string& text, DWORD style, int id, int left,
                        int top, int width, int height) {
    const std::wstring wide = widen(text);
    const HWND control =
        CreateWindowExW(0, kind, wide.c_str(), WS_CHILD | WS_VISIBLE | style, left * baseX_ / 4,
                        top * baseY_ / 8, width * baseX_ / 4, height * baseY_ / 8, window_,
                        reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
}

void RecordWindow::makeControls() {
    const RecordForm& form = kRecordForm;
    const int captionWidth = kRecordCaptionWidth - kRecordGap;
    make(L"STATIC", std::string(kFolderCaption), SS_LEFT, -1, form.captionLeft, form.folderTop + 2,
         captionWidth, 10);
    folder_ =
        make(L"EDIT", controller_.folder(), WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kFolderId,
             form.fieldLeft, form.folderTop, kRecordFieldWidth, kRecordControlHeight);
    browse_ =
        make(L"BUTTON", std::string(kBrowseText), WS_TABSTOP | BS_PUSHBUTTON, kBrowseId,
             form.browseLeft, form.folderTop - 1, kRecordBrowseWidth, kRecordControlHeight + 2);

    const std::vector<RecordChoice>& choices = controller_.choices();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const int top = form.choiceTop(int(i));
        make(L"STATIC", std::string(choices[i].label), SS_LEFT, -1, form.captionLeft, top + 2,
             captionWidth, 10);
        // For a drop-down box the height covers the opened list as well, hence the list height
        // instead of the control height.
        const HWND box = make(L"COMBOBOX", {}, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                              kFirstChoiceId + int(i), form.fieldLeft, top, kChoiceWidth,
                              kRecordChoiceListHeight);
        for (const std::string& item : choices[i].items) {
            const std::wstring wide = widen(item);
            SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        }
        SendMessageW(box, CB_SETCURSEL, WPARAM(choices[i].chosen), 0);
        choiceBoxes_.push_back(box);
    }

    const int buttonsTop = form.buttonsTop(int(choices.size()));
    start_ = make(L"BUTTON", std::string(kStartText), WS_TABSTOP | BS_DEFPUSHBUTTON, kStartId,
                  form.fieldLeft, buttonsTop, kRecordButtonWidth, kRecordControlHeight + 2);
    stop_ = make(L"BUTTON", std::string(kStopText), WS_TABSTOP | BS_PUSHBUTTON, kStopId,
                 form.fieldLeft + kRecordButtonWidth + kRecordGap, buttonsTop, kRecordButtonWidth,
                 kRecordControlHeight + 2);

    const std::vector<RecordText>& texts = controller_.texts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const int top = form.textTop(int(choices.size()), int(i));
        const bool captioned = !texts[i].caption.empty();
        // A caption label is made even when empty, so captions_ and texts_ keep the same indices.
        // A text without a caption starts at the caption column; the last one gets two lines of
        // height.
        captions_.push_back(make(L"STATIC", std::string(texts[i].caption), SS_LEFT, -1,
                                 form.captionLeft, top, captionWidth, 10));
        const int left = captioned ? form.fieldLeft : form.captionLeft;
        const bool last = i + 1 == texts.size();
        texts_.push_back(make(L"STATIC", {}, SS_LEFT | SS_NOPREFIX, -1, left, top,
                              form.width() - kRecordMargin - left,
                              (last ? 2 : 1) * kRecordTextHeight));
    }
}

void RecordWindow::onCommand(int id, int code) {
    // Sent for typing and also when SetWindowTextW changes the box, which is how a folder picked
    // in browse reaches the controller.
    if (id == kFolderId && code == EN_CHANGE) {
        controller_.OnFolder(narrow(textOf(folder_)));
        return;
    }
    if (id >= kFirstChoiceId && id < kFirstChoiceId + int(choiceBoxes_.size()) &&
        code == CBN_SELCHANGE) {
        const std::size_t index = std::size_t(id - kFirstChoiceId);
        controller_.OnChoice(index, int(SendMessageW(choiceBoxes_[index], CB_GETCURSEL, 0, 0)));
        return;
    }
    if (code != BN_CLICKED) return;
    switch (id) {
        case kBrowseId: browse(); return;
        case kStartId: controller_.OnStart(); break;
        case kStopId: controller_.OnStop(); break;
        default: return;
    }
    showState();
}

void RecordWindow::browse() {
    // The new-style folder dialog needs COM in a single-threaded apartment on this thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring title = widen(kFolderCaption);
    BROWSEINFOW info{};
    info.hwndOwner = window_;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    // Null, as after Cancel, leaves the folder as it was. A returned item list belongs to the
    // caller and has to be freed.
    if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info); chosen != nullptr) {
        wchar_t path[MAX_PATH] = {};
        if (SHGetPathFromIDListW(chosen, path)) SetWindowTextW(folder_, path);
        CoTaskMemFree(chosen);
    }
    CoUninitialize();
}

// Selections are set back to what the controller holds. CB_SETCURSEL raises no CBN_SELCHANGE, so
// this does not loop back into onCommand.
void RecordWindow::showState() {
    const bool change = controller_.canChange();
    EnableWindow(folder_, change);
    EnableWindow(browse_, change);
    for (std::size_t i = 0; i < choiceBoxes_.size(); ++i) {
        EnableWindow(choiceBoxes_[i], change);
        SendMessageW(choiceBoxes_[i], CB_SETCURSEL, WPARAM(controller_.choices()[i].chosen), 0);
    }
    // Written on a difference alone: this runs at each refresh, and setting equal text again would
    // throw the caret to the start while the user types.
    if (narrow(textOf(folder_)) != controller_.folder()) {
        SetWindowTextW(folder_, widen(controller_.folder()).c_str());
    }
    EnableWindow(start_, controller_.canStart());
    EnableWindow(stop_, controller_.canStop());
    const std::vector<RecordText>& texts = controller_.texts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::wstring wide = widen(texts[i].text);
        if (textOf(texts_[i]) != wide) SetWindowTextW(texts_[i], wide.c_str());
        ShowWindow(captions_[i],
                   !texts[i].text.empty() && !texts[i].caption.empty() ? SW_SHOW : SW_HIDE);
    }
}

// Finds the label's tone by its position in texts_; other controls are not found there and keep
// the default text colour. The returned brush is the system's and must not be deleted.
LRESULT RecordWindow::colourOf(HDC dc, HWND label) {
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    const auto found = std::find(texts_.begin(), texts_.end(), label);
    if (found != texts_.end()) {
        const TextTone tone = controller_.texts()[std::size_t(found - texts_.begin())].tone;
        if (tone != TextTone::Plain) {
            SetTextColor(
                dc, colourRef(tone == TextTone::Alarm ? kAlarmTextColour : kWarningTextColour));
        }
    }
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

}  // namespace brimvale::win32
