#pragma once
// Dialog units: a layout measure that scales with the dialog's font. One
// horizontal unit is a quarter of the font's average letter width, one
// vertical unit an eighth of its height.

#include <QFont>
#include <QRect>

namespace brimvale {

struct DialogBaseUnits {
    int x;  // average width of the 52 letters A-Z a-z, rounded, in pixels
    int y;  // font height in pixels

    int toPixelsX(int dialogUnits) const noexcept;
    int toPixelsY(int dialogUnits) const noexcept;
    QRect toPixels(int x, int y, int width, int height) const noexcept;
};

DialogBaseUnits baseUnitsOf(const QFont& font);

// "MS Sans Serif" at 8 points where installed, else the platform's sans-serif at 8 points.
QFont panelFont();

}  // namespace brimvale
