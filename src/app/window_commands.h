#pragma once
// The commands by which the panel opens its further windows without showing
// a control for them: the text of the menu entry, the letter that with
// Ctrl+Shift runs the command, and the number of the command in a native
// system menu (below 0xF000 and a multiple of 16, as system commands are).
// Each window adds its entry here; the views offer them alike.

#include <string_view>

namespace brimvale {

struct WindowCommand {
    std::string_view text;
    char key;
    unsigned systemCommand;
};

inline constexpr WindowCommand kSpectrumWindowCommand{"Spectrum…", 'S', 0x0A10};
inline constexpr WindowCommand kRecordWindowCommand{"Record…", 'R', 0x0A20};

}  // namespace brimvale
