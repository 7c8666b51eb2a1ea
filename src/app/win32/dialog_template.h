#pragma once
// The control panel as an in-memory dialog template, built from the layout
// table: the window's size and caption, the dialog font, and the twenty
// controls in layout order (which is the tab order) with their identifiers,
// positions and sizes in dialog units and the styles the table gives them.

#include <cstdint>
#include <span>
#include <vector>

#include "panel_layout.h"

namespace brimvale::win32 {

inline constexpr wchar_t kDialogFont[] = L"MS Sans Serif";
inline constexpr std::uint16_t kDialogFontPoints = 8;

// The window classes of the table's kinds: the system's own for buttons, edit
// boxes and labels, the common controls' for sliders and spinners.
const wchar_t* classNameOf(ControlKind kind) noexcept;

// The window style a table entry gets (WS_*, BS_*, ES_*, TBS_*, UDS_*).
std::uint32_t styleOf(const ControlEntry& entry) noexcept;

// The template's bytes, aligned as DialogBoxIndirect needs them (the vector's
// storage is suitably aligned for its first DWORD).
std::vector<std::uint32_t> buildPanelTemplate(std::span<const ControlEntry> layout);

}  // namespace brimvale::win32
