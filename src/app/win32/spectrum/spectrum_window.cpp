#include "spectrum_window.h"

#include "audio_engine.h"
#include "spectrum_painting.h"

namespace brimvale::win32 {
namespace {

constexpr int kSourceChoice = 101;
constexpr int kSecondsChoice = 102;
constexpr int kCancellerChoice = 103;
constexpr UINT_PTR kRefreshTimer = 1;
constexpr int kChoicesHeight = 34;

HWND makeChoice(HWND parent, int id, std::initializer_list<const wchar_t*> items, int chosen,
                HFONT font) {
    const HWND box = CreateWindowExW(
        0, L"COMBOBOX", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 0, 10,
        200, parent, reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const wchar_t* item : items) {
        SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }
    SendMessageW(box, CB_SETCURSEL, WPARAM(chosen), 0);
    return box;
}

bool registerClass(WNDPROC procedure) {
    static const bool registered = [procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
        windowClass.hbrBackground = nullptr;  // painted whole, without flicker
        windowClass.lpszClassName = kSpectrumWindowClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    return registered;
}

}  // namespace

SpectrumWindow::SpectrumWindow(AudioEngine& engine)
    : engine_(engine), analysis_(std::make_unique<SpectrumAnalysis>()) {}

SpectrumWindow::~SpectrumWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
    engine_.analysisTap().listen(false);
}

bool SpectrumWindow::create(HWND owner) {
    if (!registerClass(&windowProc)) return false;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    font_ = CreateFontIndirectW(&metrics.lfMessageFont);
    // Owned by the panel: above it, and destroyed with it.
    const HWND made = CreateWindowExW(
        0, kSpectrumWindowClass, kSpectrumWindowTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
        CW_USEDEFAULT, CW_USEDEFAULT, 980, 560, owner, nullptr, GetModuleHandleW(nullptr), this);
    if (made == nullptr) return false;
    // Blocks left from an earlier window belong to another time.
    AnalysisTap& tap = engine_.analysisTap();
    while (tap.next()) {
    }
    tap.listen(true);
    SetTimer(window_, kRefreshTimer, kRefreshMs, nullptr);
    refresh();
    ShowWindow(window_, SW_SHOWNORMAL);
    return true;
}

void SpectrumWindow::bringForward() {
    if (window_ == nullptr) return;
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
    SetForegroundWindow(window_);
}

LRESULT CALLBACK SpectrumWindow::windowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<SpectrumWindow*>(
            reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window_ = window;
    }
    auto* self = reinterpret_cast<SpectrumWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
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
            engine_.analysisTap().listen(false);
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
    sourceChoice_ =
        makeChoice(window_, kSourceChoice,
                   {L"Show: played (output)", L"Show: heard (input)", L"Show: both side by side"},
                   source_, font_);
    secondsChoice_ = makeChoice(
        window_, kSecondsChoice,
        {L"Last 10 s", L"Last 20 s", L"Last 30 s", L"Last 40 s", L"Last 50 s", L"Last 60 s"},
        seconds_ / 10 - 1, font_);
    cancellerChoice_ = makeChoice(
        window_, kCancellerChoice,
        {L"Hum boxes use the standard canceller", L"Hum boxes use the tracking canceller"},
        engine_.cancellerChoice() == CancellerChoice::Tracking ? 1 : 0, font_);
}

void SpectrumWindow::layoutChoices() {
    MoveWindow(sourceChoice_, 8, 6, 190, 200, TRUE);
    MoveWindow(secondsChoice_, 206, 6, 100, 200, TRUE);
    MoveWindow(cancellerChoice_, 314, 6, 260, 200, TRUE);
}

void SpectrumWindow::onChoice(int id) {
    switch (id) {
        case kSourceChoice: source_ = int(SendMessageW(sourceChoice_, CB_GETCURSEL, 0, 0)); break;
        case kSecondsChoice:
            seconds_ = 10 * (int(SendMessageW(secondsChoice_, CB_GETCURSEL, 0, 0)) + 1);
            break;
        case kCancellerChoice:
            engine_.chooseCanceller(SendMessageW(cancellerChoice_, CB_GETCURSEL, 0, 0) == 1
                                        ? CancellerChoice::Tracking
                                        : CancellerChoice::Standard);
            break;
        default: return;
    }
    InvalidateRect(window_, nullptr, FALSE);
}

void SpectrumWindow::refresh() {
    analysis_->poll(engine_.analysisTap(), engine_.streamHealth() == StreamHealth::Flowing,
                    SpectrumAnalysis::Clock::now());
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
    SpectrumPicture picture;
    switch (source_) {
        case 1: picture.channels = {SpectrumChannel::Input}; break;
        case 2: picture.channels = {SpectrumChannel::Input, SpectrumChannel::Output}; break;
        default: picture.channels = {SpectrumChannel::Output}; break;
    }
    picture.seconds = seconds_;
    paintSpectrum(memory, {0, kChoicesHeight, width, height}, *analysis_, picture, font_);
    BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

}  // namespace brimvale::win32
