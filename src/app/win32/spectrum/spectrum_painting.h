#pragma once
// Painting the spectrum window's picture with GDI: the waterfall panes with
// their frequency and time axes and the mains harmonics marked, the colour
// legend, the input level meter with its clip lamp, and the texts of the
// readout. Everything shown comes from the analysis.

#include <windows.h>

#include <vector>

#include "spectrum_analysis.h"

namespace brimvale::win32 {

struct SpectrumPicture {
    std::vector<SpectrumChannel> channels;
    int seconds = 20;
};

// Paints into dc over area (the client area below the choice boxes).
void paintSpectrum(HDC dc, const RECT& area, SpectrumAnalysis& analysis,
                   const SpectrumPicture& picture, HFONT font);

}  // namespace brimvale::win32
