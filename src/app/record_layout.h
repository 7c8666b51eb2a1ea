#pragma once
// The Record window's form, whatever toolkit draws it: its title, the texts
// of its buttons, and the rows of captions and controls in dialog units
// (the native view places them so; the Qt view takes the order and the
// widths). One row per choice after the folder, then the buttons, then one
// row per line of text.

#include <string_view>

namespace brimvale {

inline constexpr std::string_view kRecordTitle = "Brimvale recorder";
inline constexpr std::string_view kFolderCaption = "Folder:";
inline constexpr std::string_view kBrowseText = "Browse…";
inline constexpr std::string_view kStartText = "Start";
inline constexpr std::string_view kStopText = "Stop";

// In dialog units.
inline constexpr int kRecordMargin = 7;
inline constexpr int kRecordCaptionWidth = 52;
inline constexpr int kRecordFieldWidth = 200;
inline constexpr int kRecordBrowseWidth = 50;
inline constexpr int kRecordButtonWidth = 50;
inline constexpr int kRecordRowHeight = 14;
inline constexpr int kRecordControlHeight = 12;
inline constexpr int kRecordChoiceListHeight = 120;  // a drop-down's list, opened
inline constexpr int kRecordGap = 4;
// A line of text may wrap to two.
inline constexpr int kRecordTextHeight = 18;

struct RecordForm {
    int captionLeft, fieldLeft, browseLeft;
    int folderTop;
    int choiceTop(int choice) const { return folderTop + (choice + 1) * kRecordRowHeight; }
    int buttonsTop(int choices) const { return choiceTop(choices) + kRecordGap; }
    int textTop(int choices, int line) const {
        return buttonsTop(choices) + kRecordRowHeight + kRecordGap + 2 + line * kRecordTextHeight;
    }
    int width() const { return browseLeft + kRecordBrowseWidth + kRecordMargin; }
    // The last line, a fault's message, has room for twice as much.
    int height(int choices, int lines) const {
        return textTop(choices, lines) + kRecordTextHeight + kRecordMargin;
    }
    int textWidth() const { return width() - kRecordCaptionWidth - 2 * kRecordMargin; }
};

inline constexpr RecordForm kRecordForm{
    kRecordMargin,
    kRecordMargin + kRecordCaptionWidth,
    kRecordMargin + kRecordCaptionWidth + kRecordFieldWidth + kRecordGap,
    kRecordMargin,
};

}  // namespace brimvale
