#pragma once
// How the panel offers the Record window without changing: "Record…" after
// "Spectrum…" in its system menu (Alt+Space). The program's recorder is made
// here with the panel, on its engine before the streams start, and goes with
// the panel, closing its file; the window is owned by the panel and closes
// with it, while a recording goes on when only the window is closed. Nothing
// of it is remembered between runs.

#include <windows.h>

#include <memory>

#include "program_recorder.h"
#include "window_commands.h"

namespace brimvale::win32 {

class RecordWindow;

inline constexpr UINT kRecordSysCommand = kRecordWindowCommand.systemCommand;

class RecordMenu {
public:
    // The engine must not have started, and must outlive the menu.
    explicit RecordMenu(AudioEngine& engine);
    ~RecordMenu();
    RecordMenu(const RecordMenu&) = delete;
    RecordMenu& operator=(const RecordMenu&) = delete;

    // At the panel's WM_INITDIALOG, after the spectrum's: the menu entry.
    void attach(HWND panel);
    // The panel's WM_SYSCOMMAND: true when it was the Record window's.
    bool onSysCommand(WPARAM command);
    void open();

private:
    HWND panel_ = nullptr;
    ProgramRecorder recorder_;
    std::unique_ptr<RecordWindow> window_;
};

}  // namespace brimvale::win32
