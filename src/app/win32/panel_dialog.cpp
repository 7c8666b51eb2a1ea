/*
 * Runs the control panel as a modal dialog and translates between window messages and the
 * controller. run blocks until endPanel closes the dialog; meanwhile dialogProc finds the object
 * belonging to the window and handle sorts its messages, turning clicks, spinner steps and slider
 * moves into controller calls. In the other direction, the setters write texts, ticks and
 * positions to the controls through window_, which is set at WM_INITDIALOG, so they need the
 * dialog to be open.
 */
#include "panel_dialog.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "dialog_template.h"
#include "panel_layout.h"
#include "resource_ids.h"
#include "wide_text.h"

namespace brimvale::win32 {
namespace {

// The icon is loaded without LR_SHARED, so the caller owns it and must destroy it; nullptr if
// loading fails.
HICON loadPanelIcon(HINSTANCE instance, int sizeMetric) {
    const int size = GetSystemMetrics(sizeMetric);
    return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconPanel), IMAGE_ICON, size,
                                         size, LR_DEFAULTCOLOR));
}

}  // namespace

bool PanelDialog::run(HINSTANCE instance) {
    largeIcon_ = loadPanelIcon(instance, SM_CXICON);
    smallIcon_ = loadPanelIcon(instance, SM_CXSMICON);
    const std::vector<std::uint32_t> layout = buildPanelTemplate(kPanelLayout);
    // Passes this along for WM_INITDIALOG to pick up. The call returns once the dialog has ended,
    // so the template and the icons outlive the window; -1 means it could not be made.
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
        // Stored before the lookup below, so WM_INITDIALOG itself already reaches handle. Messages
        // that come earlier, such as WM_SETFONT, find nullptr and get the default handling.
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
    }
    auto* self = reinterpret_cast<PanelDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    return self == nullptr ? FALSE : self->handle(message, wParam, lParam);
}

INT_PTR PanelDialog::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            // The same icon for the title bar and the taskbar, at each one's size.
            SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(largeIcon_));
            SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
            controller_.OnInitDialog();
            spectrum_.attach(window_);
            record_.attach(window_);
            return TRUE;  // the focus goes to the first control in tab order, Quit
        case WM_COMMAND: onCommand(LOWORD(wParam), HIWORD(wParam)); return TRUE;
        case WM_NOTIFY: {
            // A dialog procedure's return value only says whether the message was handled; the
            // answer to a notification has to be left in DWLP_MSGRESULT, or the spinner would not
            // see it.
            SetWindowLongPtrW(window_, DWLP_MSGRESULT,
                              onNotify(*reinterpret_cast<const NMHDR*>(lParam)));
            return TRUE;
        }
        case WM_HSCROLL: onSliderMoved(reinterpret_cast<HWND>(lParam)); return TRUE;
        case WM_PAINT:
            // FALSE leaves the painting of the open panel to the dialog manager; only the
            // minimised one is drawn here.
            if (!IsIconic(window_)) return FALSE;
            paintMinimised();
            return TRUE;
        // One of the few messages whose answer a dialog procedure returns directly, without
        // DWLP_MSGRESULT.
        case WM_QUERYDRAGICON: return reinterpret_cast<INT_PTR>(largeIcon_);
        case WM_SYSCOMMAND:
            // The record window is asked only if the spectrum window did not take the command;
            // FALSE leaves the system's own commands, such as move and close, to Windows.
            return spectrum_.onSysCommand(wParam) || record_.onSysCommand(wParam) ? TRUE : FALSE;
        default: return FALSE;
    }
}

void PanelDialog::onCommand(int id, int code) {
    switch (id) {
        case IDOK:
            // Set before the controller is called, because endPanel hands this value to EndDialog.
            endCommand_ = IDOK;
            controller_.OnOK();
            return;
        case IDCANCEL:
            endCommand_ = IDCANCEL;
            controller_.OnCancel();
            return;
        default: break;
    }
    // Edit boxes send WM_COMMAND too, even when setText changes them; those notifications stop
    // here.
    if (code != BN_CLICKED) return;
    switch (id) {
        case kIdSave: controller_.OnSave(); return;
        case kIdStraightThru: controller_.OnStraightThru(); return;
        case kIdDoubleFrequency: controller_.OnDoubleFrequency(); return;
        case kIdHalfFrequency: controller_.OnHalfFrequency(); return;
        case kIdHumNull60: controller_.OnHumNull60(); return;
        case kIdHumNull50: controller_.OnHumNull50(); return;
        default: return;
    }
}

LRESULT PanelDialog::onNotify(const NMHDR& header) {
    if (header.code != UDN_DELTAPOS) return 0;
    // The step the spinner proposes, not yet made: its sign gives the direction.
    const int delta = reinterpret_cast<const NMUPDOWN&>(header).iDelta;
    // The export's answer goes back to the spinner: 0 lets it complete the change.
    if (header.idFrom == UINT_PTR(kIdFileNumberSpinner))
        return controller_.OnFileNumberDelta(delta);
    if (header.idFrom == UINT_PTR(kIdLengthSpinner)) return controller_.OnLengthDelta(delta);
    return 0;
}

void PanelDialog::onSliderMoved(HWND slider) {
    // Asks the slider itself, since WM_HSCROLL carries a position only for some kinds of movement,
    // such as dragging the thumb.
    const int position = int(SendMessageW(slider, TBM_GETPOS, 0, 0));
    const int id = GetDlgCtrlID(slider);
    if (id == kIdVolumeSlider) controller_.OnVolumeMoved(position);
    if (id == kIdFeedbackSlider) controller_.OnFeedbackMoved(position);
}

void PanelDialog::tickModeBox(ProcessingMode mode) {
    // Setting a box from here raises no click, so no handler runs another.
    for (const ModeBox& box : kModeBoxes) {
        // Every box is set, not just the new one, so the earlier tick goes; a mode without a box
        // clears them all.
        CheckDlgButton(window_, box.id, box.mode == mode ? BST_CHECKED : BST_UNCHECKED);
    }
}

// Range 0..100 is the control's own default; TRUE redraws at once.
void PanelDialog::setSliderPositions(int feedback, int volume) {
    // TBM_SETPOS sends no WM_HSCROLL back, so onSliderMoved does not run for positions set here.
    SendDlgItemMessageW(window_, kIdFeedbackSlider, TBM_SETPOS, TRUE, feedback);
    SendDlgItemMessageW(window_, kIdVolumeSlider, TBM_SETPOS, TRUE, volume);
}

void PanelDialog::paintMinimised() {
    PAINTSTRUCT paint;
    // BeginPaint also marks the window as painted; without it WM_PAINT would keep coming.
    const HDC dc = BeginPaint(window_, &paint);
    SendMessageW(window_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(window_, &client);
    // Centres the icon, with an odd spare pixel going to the left: 37 pixels for a 32-pixel icon
    // give (37 - 32 + 1) / 2 = 3.
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    DrawIcon(dc, x, y, largeIcon_);
    EndPaint(window_, &paint);
}

// The controller has stopped the streams by now.
void PanelDialog::endPanel() { EndDialog(window_, endCommand_); }

void PanelDialog::setText(int id, std::string_view text) {
    // The widened string is a temporary that lives until the call returns, which is long enough
    // because the control keeps its own copy.
    SetDlgItemTextW(window_, id, widen(text).c_str());
}

void PanelDialog::setStatusText(std::string_view text) { setText(kIdStatusLine, text); }
void PanelDialog::setFileNameText(std::string_view text) { setText(kIdFileNameBox, text); }
void PanelDialog::setLengthText(std::string_view text) { setText(kIdLengthBox, text); }

}  // namespace brimvale::win32
