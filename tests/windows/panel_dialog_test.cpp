// brimvale.exe as a user meets it, under Wine on a virtual display: the
// window, its size, the focus and the keyboard's tab order, a hum box chosen
// with Space, a Save, and Escape ending the program with status 0. Keys are
// posted to the focused control, as the keyboard would deliver them, and go
// through the dialog's own message loop.
//
// Usage: panel_dialog_test.exe BRIMVALE.exe (a scratch working folder is made)

#include <windows.h>
// The headers below need windows.h first.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dialog_template.h"
#include "panel_layout.h"
#include "record_layout.h"
#include "record_menu.h"
#include "record_window.h"
#include "spectrum_menu.h"
#include "spectrum_window.h"

namespace brimvale::win32 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::wstring gProgram;

template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The pixels of the layout's 259 x 158 dialog units at the dialog font, as
// the system maps them for a dialog made from the same template here.
SIZE expectedClientSize() {
    const std::vector<std::uint32_t> layout = buildPanelTemplate(kPanelLayout);
    std::vector<std::uint32_t> hidden = layout;
    hidden[0] &= ~static_cast<std::uint32_t>(WS_VISIBLE);
    const HWND probe = CreateDialogIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(hidden.data()), nullptr,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    RECT units{0, 0, kPanelWidthDlu, kPanelHeightDlu};
    MapDialogRect(probe, &units);
    DestroyWindow(probe);
    return {units.right, units.bottom};
}

class RunningPanel {
public:
    explicit RunningPanel(const std::filesystem::path& folder) {
        std::wstring commandLine = L"\"" + gProgram + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started_ = CreateProcessW(gProgram.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                  nullptr, folder.c_str(), &startup, &process_) != 0;
        if (!started_) return;
        const auto began = Clock::now();
        if (waitFor([this] { return (window_ = findWindow()) != nullptr; }, 60s)) {
            std::printf("window shown %.0f ms after the program was started\n",
                        std::chrono::duration<double, std::milli>(Clock::now() - began).count());
        }
    }
    ~RunningPanel() {
        if (!started_) return;
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(process_.hProcess, 99);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }

    HWND window() const { return window_; }
    HWND control(int id) const { return GetDlgItem(window_, id); }

    HWND focus() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(window_, nullptr), &info)) return nullptr;
        return info.hwndFocus;
    }
    int focusId() const { return GetDlgCtrlID(focus()); }

    // The program's spectrum window, or null.
    HWND spectrumWindow() const {
        HWND candidate = nullptr;
        while ((candidate = FindWindowExW(nullptr, candidate, kSpectrumWindowClass,
                                          kSpectrumWindowTitle)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(candidate, &owner);
            if (owner == process_.dwProcessId && IsWindowVisible(candidate)) return candidate;
        }
        return nullptr;
    }

    // The program's Record window, or null.
    HWND recordWindow() const {
        const std::wstring title(kRecordTitle.begin(), kRecordTitle.end());
        HWND candidate = nullptr;
        while ((candidate = FindWindowExW(nullptr, candidate, kRecordWindowClass, title.c_str())) !=
               nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(candidate, &owner);
            if (owner == process_.dwProcessId && IsWindowVisible(candidate)) return candidate;
        }
        return nullptr;
    }

    // Ctrl+Shift+S on one of the panel's controls, as the keyboard delivers it.
    void pressSpectrumShortcut(int id) const {
        const HWND target = control(id);
        PostMessageW(target, WM_KEYDOWN, VK_CONTROL, 1);
        PostMessageW(target, WM_KEYDOWN, VK_SHIFT, 1);
        PostMessageW(target, WM_KEYDOWN, 'S', 1);
        PostMessageW(target, WM_KEYUP, 'S', 0xC0000001);
        PostMessageW(target, WM_KEYUP, VK_SHIFT, 0xC0000001);
        PostMessageW(target, WM_KEYUP, VK_CONTROL, 0xC0000001);
    }

    // A key pressed and released on the focused control.
    void press(WPARAM key) const {
        const HWND target = focus();
        PostMessageW(target, WM_KEYDOWN, key, 1);
        PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    }

    std::wstring text(int id) const {
        wchar_t buffer[256] = {};
        SendMessageTimeoutW(control(id), WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer),
                            SMTO_ABORTIFHUNG, 5000, nullptr);
        return buffer;
    }

    // The exit status, or nothing if it did not end in time.
    std::optional<DWORD> exitStatus(std::chrono::milliseconds timeout) const {
        if (WaitForSingleObject(process_.hProcess, DWORD(timeout.count())) != WAIT_OBJECT_0)
            return {};
        DWORD status = 0;
        GetExitCodeProcess(process_.hProcess, &status);
        return status;
    }

private:
    HWND findWindow() const {
        HWND candidate = nullptr;
        while ((candidate = FindWindowExW(nullptr, candidate, L"#32770", L"Brimvale")) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(candidate, &owner);
            if (owner == process_.dwProcessId && IsWindowVisible(candidate)) return candidate;
        }
        return nullptr;
    }

    bool started_ = false;
    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
};

class ScratchFolder {
public:
    ScratchFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("brimvale-panel-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST(PanelDialog, AppearsAsLaidOutAnswersTheKeyboardSavesAndEndsOnEscape) {
    ScratchFolder folder;
    RunningPanel panel(folder.path());
    ASSERT_NE(panel.window(), nullptr) << "no window \"Brimvale\" appeared";

    RECT client{};
    GetClientRect(panel.window(), &client);
    const SIZE expected = expectedClientSize();
    EXPECT_EQ(client.right, expected.cx);
    EXPECT_EQ(client.bottom, expected.cy);
    EXPECT_TRUE(waitFor([&] { return panel.text(kIdStatusLine) == L"Brimvale lives!"; }, 10s))
        << "status: "
        << std::string(panel.text(kIdStatusLine).begin(), panel.text(kIdStatusLine).end());
    EXPECT_EQ(panel.text(kIdFileNameBox), L"VLF001.WAV");
    EXPECT_EQ(panel.text(kIdLengthBox), L"10 sec");

    // The focus starts on Quit; Tab visits the shown tab stops in layout order and comes back.
    ASSERT_TRUE(waitFor([&] { return panel.focusId() == kIdQuit; }, 5s))
        << "focus on " << panel.focusId();
    const int tabOrder[] = {kIdStatusLine,   kIdHumNull60,   kIdHumNull50, kIdFeedbackSlider,
                            kIdStraightThru, kIdFileNameBox, kIdLengthBox, kIdSave,
                            kIdVolumeSlider, kIdQuit};
    for (const int next : tabOrder) {
        const int before = panel.focusId();
        panel.press(VK_TAB);
        EXPECT_TRUE(waitFor([&] { return panel.focusId() == next; }, 5s))
            << "Tab from " << before << " went to " << panel.focusId() << ", not " << next;
    }

    // Space on the 50 Hz box chooses it: ticked, and Straight thru cleared.
    panel.press(VK_TAB);
    panel.press(VK_TAB);
    panel.press(VK_TAB);
    ASSERT_TRUE(waitFor([&] { return panel.focusId() == kIdHumNull50; }, 5s));
    panel.press(VK_SPACE);
    EXPECT_TRUE(waitFor(
        [&] { return IsDlgButtonChecked(panel.window(), kIdHumNull50) == BST_CHECKED; }, 5s));
    EXPECT_EQ(IsDlgButtonChecked(panel.window(), kIdStraightThru), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(panel.window(), kIdHumNull60), BST_UNCHECKED);

    // Save writes VLF001.WAV into the working folder and moves on to the next name.
    std::this_thread::sleep_for(500ms);  // some history to save
    PostMessageW(panel.control(kIdSave), BM_CLICK, 0, 0);
    EXPECT_TRUE(waitFor([&] { return panel.text(kIdStatusLine) == L"Done"; }, 10s));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "VLF001.WAV"));
    EXPECT_GT(std::filesystem::file_size(folder.path() / "VLF001.WAV"), 44U);
    EXPECT_EQ(panel.text(kIdFileNameBox), L"VLF002.WAV");

    // Escape ends the program, after stopping the streams, with status 0.
    panel.press(VK_ESCAPE);
    const auto status = panel.exitStatus(20s);
    ASSERT_TRUE(status.has_value()) << "still running after Escape";
    EXPECT_EQ(*status, 0U);
}

// The window as the screen shows it, saved as a 24-bit BMP file.
void saveScreenshot(HWND window, const std::string& file) {
    RECT area{};
    GetWindowRect(window, &area);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const DWORD rowBytes = DWORD((width * 3 + 3) & ~3);
    std::vector<char> pixels(std::size_t(rowBytes) * std::size_t(height));
    GetDIBits(memory, bitmap, 0, UINT(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&info),
              DIB_RGB_COLORS);
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;  // "BM"
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = DWORD(header.bfOffBits + pixels.size());
    if (FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(&header, sizeof header, 1, out);
        std::fwrite(&info, sizeof info, 1, out);
        std::fwrite(pixels.data(), 1, pixels.size(), out);
        std::fclose(out);
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// Pixels of the window on the screen that are neither grey nor black: the
// waterfall's colours, the legend's and the meter's.
int colouredPixels(HWND window) {
    RECT area{};
    GetWindowRect(window, &area);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    int count = 0;
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2) {
            const COLORREF pixel = GetPixel(memory, x, y);
            const int r = GetRValue(pixel), g = GetGValue(pixel), b = GetBValue(pixel);
            if (std::max({r, g, b}) - std::min({r, g, b}) > 40) ++count;
        }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return count;
}

TEST(PanelDialog, OpensTheSpectrumWindowFromTheSystemMenuAndTheShortcutAndClosesItWithThePanel) {
    ScratchFolder folder;
    RunningPanel panel(folder.path());
    ASSERT_NE(panel.window(), nullptr) << "no window \"Brimvale\" appeared";
    ASSERT_TRUE(waitFor([&] { return panel.focusId() == kIdQuit; }, 5s));

    // The system menu's command, as choosing it there sends it.
    PostMessageW(panel.window(), WM_SYSCOMMAND, kSpectrumSysCommand, 0);
    ASSERT_TRUE(waitFor([&] { return panel.spectrumWindow() != nullptr; }, 10s))
        << "no spectrum window from the system menu";
    const HWND spectrum = panel.spectrumWindow();
    EXPECT_EQ(GetWindow(spectrum, GW_OWNER), panel.window());
    // The sound server's silence or noise still colours the meter and the legend.
    EXPECT_TRUE(waitFor([&] { return colouredPixels(spectrum) > 500; }, 10s))
        << "the window drew nothing";
    if (const char* file = std::getenv("BRIMVALE_SPECTRUM_SCREENSHOT"); file != nullptr) {
        std::this_thread::sleep_for(3s);
        saveScreenshot(spectrum, file);
    }

    // A second buzz typed in the field beside its choice: a frequency out of
    // range changes nothing, one in range is chosen.
    constexpr int kOtherBuzz = SpectrumController::kOtherBuzzChoice;
    const HWND otherBuzz = GetDlgItem(spectrum, kSpectrumFirstChoiceId + kOtherBuzz);
    const HWND field = GetDlgItem(spectrum, kSpectrumFirstFieldId + kOtherBuzz);
    ASSERT_NE(otherBuzz, nullptr);
    ASSERT_NE(field, nullptr);
    const auto enter = [field](const wchar_t* text) {
        SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        SendMessageW(field, WM_KEYDOWN, VK_RETURN, 1);
    };
    // Asked of the control itself: GetWindowText reads no other program's controls.
    const auto fieldText = [](HWND control) {
        wchar_t text[64] = {};
        SendMessageW(control, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
        return std::wstring(text);
    };
    EXPECT_EQ(SendMessageW(otherBuzz, CB_GETCURSEL, 0, 0), SpectrumController::kOtherBuzzOff);
    enter(L"2000");
    EXPECT_EQ(SendMessageW(otherBuzz, CB_GETCURSEL, 0, 0), SpectrumController::kOtherBuzzOff);
    enter(L"216,5 Hz");
    EXPECT_EQ(SendMessageW(otherBuzz, CB_GETCURSEL, 0, 0), SpectrumController::kOtherBuzzAt);
    EXPECT_EQ(fieldText(field), L"216.5");

    PostMessageW(spectrum, WM_CLOSE, 0, 0);
    ASSERT_TRUE(waitFor([&] { return panel.spectrumWindow() == nullptr; }, 5s));

    // The shortcut, on the panel's controls; the window opened again shows
    // the second buzz still removed.
    panel.pressSpectrumShortcut(kIdQuit);
    ASSERT_TRUE(waitFor([&] { return panel.spectrumWindow() != nullptr; }, 10s))
        << "no spectrum window from Ctrl+Shift+S";
    const HWND reopened = panel.spectrumWindow();
    EXPECT_EQ(
        SendMessageW(GetDlgItem(reopened, kSpectrumFirstChoiceId + kOtherBuzz), CB_GETCURSEL, 0, 0),
        SpectrumController::kOtherBuzzAt);
    EXPECT_EQ(fieldText(GetDlgItem(reopened, kSpectrumFirstFieldId + kOtherBuzz)), L"216.5");
    // Once only: the shortcut again brings the same window forward.
    panel.pressSpectrumShortcut(kIdSave);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(
        FindWindowExW(nullptr, panel.spectrumWindow(), kSpectrumWindowClass, kSpectrumWindowTitle),
        nullptr);

    // Ending the panel ends the window with it.
    PostMessageW(panel.window(), WM_COMMAND, IDCANCEL, 0);
    const auto status = panel.exitStatus(20s);
    ASSERT_TRUE(status.has_value()) << "still running after Cancel";
    EXPECT_EQ(*status, 0U);
}

// The Broadcast Wave recordings in folder whose header's data size agrees
// with the file's length (closed, or secured a moment ago), and their bytes.
std::vector<std::uintmax_t> agreeingRecordings(const std::filesystem::path& folder) {
    std::vector<std::uintmax_t> sizes;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".wav") continue;
        FILE* in = _wfopen(entry.path().c_str(), L"rb");
        if (in == nullptr) continue;
        unsigned char header[654] = {};
        const std::size_t got = std::fread(header, 1, sizeof header, in);
        std::fclose(in);
        const std::uintmax_t data =
            header[650] | header[651] << 8 | header[652] << 16 | std::uintmax_t(header[653]) << 24;
        if (got == sizeof header && std::memcmp(header + 12, "bext", 4) == 0 &&
            data + sizeof header == entry.file_size()) {
            sizes.push_back(entry.file_size());
        }
    }
    return sizes;
}

TEST(PanelDialog, RecordsFromTheRecordWindowOfTheSystemMenu) {
    ScratchFolder folder;
    const std::filesystem::path night = folder.path() / "night";
    RunningPanel panel(folder.path());
    ASSERT_NE(panel.window(), nullptr) << "no window \"Brimvale\" appeared";
    ASSERT_TRUE(waitFor([&] { return panel.focusId() == kIdQuit; }, 5s));

    PostMessageW(panel.window(), WM_SYSCOMMAND, kRecordSysCommand, 0);
    ASSERT_TRUE(waitFor([&] { return panel.recordWindow() != nullptr; }, 10s))
        << "no Record window from the system menu";
    const HWND record = panel.recordWindow();
    EXPECT_EQ(GetWindow(record, GW_OWNER), panel.window());
    const HWND start = GetDlgItem(record, kRecordStartId);
    const HWND stop = GetDlgItem(record, kRecordStopId);
    EXPECT_TRUE(IsWindowEnabled(start));
    EXPECT_FALSE(IsWindowEnabled(stop));
    EXPECT_EQ(SendMessageW(GetDlgItem(record, kRecordFirstChoiceId + 1), CB_GETCOUNT, 0, 0), 1)
        << "WAV, this build's only format";

    SendMessageW(GetDlgItem(record, kRecordFolderId), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(night.c_str()));
    PostMessageW(start, BM_CLICK, 0, 0);
    ASSERT_TRUE(waitFor([&] { return IsWindowEnabled(stop) != FALSE; }, 10s)) << "not recording";
    EXPECT_FALSE(IsWindowEnabled(start));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(record, kRecordFolderId)));
    // Secured once a second: a file with its sizes agreeing, growing.
    EXPECT_TRUE(waitFor(
        [&] {
            const auto sizes = agreeingRecordings(night);
            return sizes.size() == 1 && sizes[0] > 654 + 2 * 22050;
        },
        20s))
        << "no recording grew in " << night.string();
    if (const char* file = std::getenv("BRIMVALE_RECORD_SCREENSHOT"); file != nullptr) {
        std::this_thread::sleep_for(2s);
        saveScreenshot(record, file);
    }

    PostMessageW(stop, BM_CLICK, 0, 0);
    ASSERT_TRUE(waitFor([&] { return IsWindowEnabled(start) != FALSE; }, 10s)) << "still recording";
    const auto sizes = agreeingRecordings(night);
    ASSERT_EQ(sizes.size(), 1U) << "the closed file's header agrees with its length";

    // Ending the panel ends the window with it.
    PostMessageW(panel.window(), WM_COMMAND, IDCANCEL, 0);
    const auto status = panel.exitStatus(20s);
    ASSERT_TRUE(status.has_value()) << "still running after Cancel";
    EXPECT_EQ(*status, 0U);
}

}  // namespace
}  // namespace brimvale::win32

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: panel_dialog_test BRIMVALE.exe\n");
        return 2;
    }
    const std::string program = argv[1];
    brimvale::win32::gProgram.assign(program.begin(), program.end());
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    return RUN_ALL_TESTS();
}
