#pragma once
// Resource numbers of brimvale.exe, shared by the resource script and the code.
#define BRIMVALE_ICON_PANEL 128

#ifdef __cplusplus
namespace brimvale::win32 {
inline constexpr int kIconPanel = BRIMVALE_ICON_PANEL;
}
#endif
