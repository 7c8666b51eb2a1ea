#pragma once
// The Record window as a native window owned by the panel: the folder with
// Browse…, one drop-down per choice, Start and Stop, and a line per text the
// record controller hands it, placed by the record form. Once a second the
// controller reads the recorder's state and the window shows what it
// answers; neither waits on the disk or the sound.

#include <windows.h>

#include <vector>

#include "record_controller.h"

namespace brimvale::win32 {

inline constexpr const wchar_t* kRecordWindowClass = L"BrimvaleRecord";
// The controls' identifiers; a choice box's is kRecordFirstChoiceId plus its choice.
inline constexpr int kRecordFolderId = 201;
inline constexpr int kRecordBrowseId = 202;
inline constexpr int kRecordStartId = 203;
inline constexpr int kRecordStopId = 204;
inline constexpr int kRecordFirstChoiceId = 301;

class RecordWindow {
public:
    static constexpr UINT kRefreshMs = RecordController::kRefreshMs;

    // The recorder must outlive the window.
    explicit RecordWindow(ProgramRecorder& recorder);
    ~RecordWindow();
    RecordWindow(const RecordWindow&) = delete;
    RecordWindow& operator=(const RecordWindow&) = delete;

    // Makes and shows the window, owned by the panel. False if it could not be made.
    bool create(HWND owner);
    bool isOpen() const noexcept { return window_ != nullptr; }
    void bringForward();

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void makeControls();
    HWND make(const wchar_t* kind, const std::string& text, DWORD style, int id, int left, int top,
              int width, int height);
    void onCommand(int id, int code);
    void browse();
    void showState();
    LRESULT colourOf(HDC dc, HWND label);

    RecordController controller_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    int baseX_ = 6, baseY_ = 13;  // the font's dialog base units, in pixels
    HWND folder_ = nullptr;
    HWND browse_ = nullptr;
    std::vector<HWND> choiceBoxes_;
    HWND start_ = nullptr;
    HWND stop_ = nullptr;
    std::vector<HWND> captions_;
    std::vector<HWND> texts_;
};

}  // namespace brimvale::win32
