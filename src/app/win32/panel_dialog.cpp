#include "panel_dialog.h"

#include <commctrl.h>

#include <array>
#include <string>

#include "audio_engine.h"
#include "dialog_template.h"
#include "dsp/gain_table.h"
#include "panel_layout.h"
#include "resource_ids.h"

namespace brimvale::win32 {
namespace {

constexpr std::string_view kGreeting = "Brimvale lives!";
constexpr int kHumFrequency60 = 60;
constexpr int kHumFrequency50 = 50;

// The order in which every mode handler sets the five boxes.
constexpr std::array<int, 5> kModeBoxOrder{kIdStraightThru, kIdDoubleFrequency, kIdHalfFrequency,
                                           kIdHumNull60, kIdHumNull50};

std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

HICON loadPanelIcon(HINSTANCE instance, int sizeMetric) {
    const int size = GetSystemMetrics(sizeMetric);
    return static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(kIconPanel), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

}  // namespace

bool PanelDialog::run(HINSTANCE instance) {
    largeIcon_ = loadPanelIcon(instance, SM_CXICON);
    smallIcon_ = loadPanelIcon(instance, SM_CXSMICON);
    const std::vector<std::uint32_t> layout = buildPanelTemplate(kPanelLayout);
    const INT_PTR result =
        DialogBoxIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(layout.data()), nullptr,
                                &dialogProc, reinterpret_cast<LPARAM>(this));
    if (largeIcon_ != nullptr) DestroyIcon(largeIcon_);
    if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
    return result != -1;
}

INT_PTR CALLBACK PanelDialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<PanelDialog*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
    }
    auto* self = reinterpret_cast<PanelDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    return self == nullptr ? FALSE : self->handle(message, wParam, lParam);
}

INT_PTR PanelDialog::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            onInitDialog();
            return TRUE;  // the focus goes to the first control in tab order, Quit
        case WM_COMMAND: onCommand(LOWORD(wParam), HIWORD(wParam)); return TRUE;
        case WM_NOTIFY: {
            SetWindowLongPtrW(window_, DWLP_MSGRESULT, onNotify(*reinterpret_cast<const NMHDR*>(lParam)));
            return TRUE;
        }
        case WM_HSCROLL: onSliderMoved(reinterpret_cast<HWND>(lParam)); return TRUE;
        case WM_PAINT:
            if (!IsIconic(window_)) return FALSE;
            paintMinimised();
            return TRUE;
        case WM_QUERYDRAGICON: return reinterpret_cast<INT_PTR>(largeIcon_);
        default: return FALSE;
    }
}

void PanelDialog::onInitDialog() {
    engine_.exportView.attach(this);
    // The same icon for the title bar and the taskbar, at each one's size.
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(largeIcon_));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
    tickModeBox(kIdStraightThru);
    engine_.settings.setMode(ProcessingMode::StraightThru);
    // Slider range 0..100 is the control's own default; positions are mirrored
    // into the engine's atomics, which the block events read.
    SendDlgItemMessageW(window_, kIdFeedbackSlider, TBM_SETPOS, TRUE, kDefaultFeedbackPosition);
    SendDlgItemMessageW(window_, kIdVolumeSlider, TBM_SETPOS, TRUE, kDefaultVolumePosition);
    engine_.sliders.setFeedbackPosition(kDefaultFeedbackPosition);
    engine_.sliders.setVolumePosition(kDefaultVolumePosition);
    // Everything a block event reads is ready before the streams start.
    engine_.pump.clearBuffers();
    fillGainTable(engine_.gains);
    const std::string_view failure = engine_.devices.start();
    if (!failure.empty()) {
        setStatusText(failure);  // silent: the export defaults stay unset
    } else {
        engine_.historyExport.setDefaults();
        setStatusText(kGreeting);
    }
}

void PanelDialog::onCommand(int id, int code) {
    switch (id) {
        case IDOK:
        case IDCANCEL: quit(id); return;
        case kIdSave:
            if (code == BN_CLICKED) engine_.historyExport.save();
            return;
        case kIdStraightThru:
        case kIdDoubleFrequency:
        case kIdHalfFrequency:
        case kIdHumNull60:
        case kIdHumNull50:
            if (code == BN_CLICKED) selectMode(id);
            return;
        default: return;
    }
}

LRESULT PanelDialog::onNotify(const NMHDR& header) {
    if (header.code != UDN_DELTAPOS) return 0;
    const int delta = reinterpret_cast<const NMUPDOWN&>(header).iDelta;
    // The export's answer (0) lets the spinner complete the change; ours keep no position.
    if (header.idFrom == UINT_PTR(kIdFileNumberSpinner)) return engine_.historyExport.stepFileNumber(delta);
    if (header.idFrom == UINT_PTR(kIdLengthSpinner)) return engine_.historyExport.stepSaveSeconds(delta);
    return 0;
}

void PanelDialog::onSliderMoved(HWND slider) {
    const int position = int(SendMessageW(slider, TBM_GETPOS, 0, 0));
    const int id = GetDlgCtrlID(slider);
    if (id == kIdVolumeSlider) engine_.sliders.setVolumePosition(position);
    if (id == kIdFeedbackSlider) engine_.sliders.setFeedbackPosition(position);
}

void PanelDialog::tickModeBox(int boxId) {
    // Setting a box from here raises no click, so no handler runs another.
    for (const int id : kModeBoxOrder) {
        CheckDlgButton(window_, id, id == boxId ? BST_CHECKED : BST_UNCHECKED);
    }
}

// The hum modes ask for the canceller to be set up afresh before the mode is
// stored, so a block that sees the hum mode also sees the request; the block
// event applies it before processing, so the reset never overlaps a block.
void PanelDialog::selectMode(int boxId) {
    tickModeBox(boxId);
    switch (boxId) {
        case kIdStraightThru: engine_.settings.setMode(ProcessingMode::StraightThru); break;
        case kIdDoubleFrequency: engine_.settings.setMode(ProcessingMode::DoubleFrequency); break;
        case kIdHalfFrequency: engine_.settings.setMode(ProcessingMode::HalfFrequency); break;
        case kIdHumNull60:
            engine_.retune.request(kHumFrequency60);
            engine_.settings.setMode(ProcessingMode::HumNull60);
            break;
        case kIdHumNull50:
            engine_.retune.request(kHumFrequency50);
            engine_.settings.setMode(ProcessingMode::HumNull50);
            break;
        default: break;
    }
}

void PanelDialog::paintMinimised() {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window_, &paint);
    SendMessageW(window_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(window_, &client);
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    DrawIcon(dc, x, y, largeIcon_);
    EndPaint(window_, &paint);
}

void PanelDialog::quit(int command) {
    // Streams first: when stop returns no block event runs or can follow, so
    // nothing reads the panel once it is gone.
    engine_.devices.stop();
    engine_.exportView.attach(nullptr);
    EndDialog(window_, command);
}

void PanelDialog::setText(int id, std::string_view text) {
    SetDlgItemTextW(window_, id, widen(text).c_str());
}

void PanelDialog::setStatusText(std::string_view text) { setText(kIdStatusLine, text); }
void PanelDialog::setFileNameText(std::string_view text) { setText(kIdFileNameBox, text); }
void PanelDialog::setLengthText(std::string_view text) { setText(kIdLengthBox, text); }

}  // namespace brimvale::win32
