#pragma once
// Painting the spectrum window's picture with GDI: the waterfall panes with
// their frequency and time axes and the mains harmonics marked, the colour
// legend, the input level meter with its clip lamp, and the texts about the
// sound, all as the spectrum controller and layout hand them.

#include <windows.h>

namespace brimvale {
class SpectrumController;
}

namespace brimvale::win32 {

// Paints into dc over area (the client area below the choice boxes).
void paintSpectrum(HDC dc, const RECT& area, SpectrumController& controller, HFONT font);

}  // namespace brimvale::win32
