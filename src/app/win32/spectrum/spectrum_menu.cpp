#include "spectrum_menu.h"

#include "spectrum_window.h"
#include "win32/wide_text.h"

namespace brimvale::win32 {
namespace {

// The one panel of the program, for the message filter, which has no context.
SpectrumMenu* gMenu = nullptr;
// The modifiers as the keyboard messages themselves tell them: keys posted
// to the dialog leave the system's key state as it was.
bool gControl = false;
bool gShift = false;

bool isDown(int key, bool seen) { return seen || (GetKeyState(key) & 0x8000) != 0; }

}  // namespace

SpectrumMenu::SpectrumMenu(AudioEngine& engine) noexcept : engine_(engine) {}

SpectrumMenu::~SpectrumMenu() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    if (gMenu == this) gMenu = nullptr;
}

void SpectrumMenu::attach(HWND panel) {
    panel_ = panel;
    if (HMENU menu = GetSystemMenu(panel, FALSE); menu != nullptr) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        const std::wstring text = widen(kSpectrumWindowCommand.text) + L"\tCtrl+Shift+" +
                                  wchar_t(kSpectrumWindowCommand.key);
        AppendMenuW(menu, MF_STRING, kSpectrumSysCommand, text.c_str());
    }
    gMenu = this;
    hook_ = SetWindowsHookExW(WH_MSGFILTER, &filterKeys, nullptr, GetCurrentThreadId());
}

bool SpectrumMenu::onSysCommand(WPARAM command) {
    if ((command & 0xFFF0) != kSpectrumSysCommand) return false;
    open();
    return true;
}

void SpectrumMenu::open() {
    if (window_ == nullptr || !window_->isOpen()) {
        window_ = std::make_unique<SpectrumWindow>(engine_);
        if (!window_->create(panel_)) return;
    }
    window_->bringForward();
}

LRESULT CALLBACK SpectrumMenu::filterKeys(int code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_DIALOGBOX && gMenu != nullptr) {
        const MSG& message = *reinterpret_cast<const MSG*>(lParam);
        const bool down = message.message == WM_KEYDOWN;
        if (down || message.message == WM_KEYUP) {
            if (message.wParam == VK_CONTROL) gControl = down;
            if (message.wParam == VK_SHIFT) gShift = down;
            if (down && message.wParam == WPARAM(kSpectrumWindowCommand.key) &&
                isDown(VK_CONTROL, gControl) && isDown(VK_SHIFT, gShift)) {
                gMenu->open();
                return 1;  // taken: the dialog does not see it
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace brimvale::win32
