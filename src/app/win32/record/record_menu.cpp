/*
 * Puts the Record entry in the panel's system menu and opens the window on request. A closed
 * window is replaced by a new one, while the recorder stays the same throughout.
 */
#include "record_menu.h"

#include "record_window.h"
#include "win32/wide_text.h"

namespace brimvale::win32 {

RecordMenu::RecordMenu(AudioEngine& engine) : recorder_(engine) {}

// The window first, then the recorder, which closes its file.
RecordMenu::~RecordMenu() { window_.reset(); }

void RecordMenu::attach(HWND panel) {
    panel_ = panel;
    if (HMENU menu = GetSystemMenu(panel, FALSE); menu != nullptr) {
        const std::wstring text = widen(kRecordWindowCommand.text);
        AppendMenuW(menu, MF_STRING, kRecordSysCommand, text.c_str());
    }
}

bool RecordMenu::onSysCommand(WPARAM command) {
    // Windows uses the low four bits of a system command itself, so they are masked off first.
    if ((command & 0xFFF0) != kRecordSysCommand) return false;
    open();
    return true;
}

void RecordMenu::open() {
    if (window_ == nullptr || !window_->isOpen()) {
        window_ = std::make_unique<RecordWindow>(recorder_);
        if (!window_->create(panel_)) return;
    }
    window_->bringForward();
}

}  // namespace brimvale::win32
