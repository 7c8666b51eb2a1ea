/*
 * Converts layout measures into pixels for one font. baseUnitsOf measures the font, and the
 * conversions scale by its result through one shared rounding.
 */
#include "dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace brimvale {
namespace {

constexpr int kHorizontalUnitsPerBase = 4;
constexpr int kVerticalUnitsPerBase = 8;
constexpr int kPanelPointSize = 8;
constexpr int kAverageLetterCount = 52;

// value * numerator / denominator, rounded half away from zero.
int scaleRounded(int value, int numerator, int denominator) noexcept {
    // The product is formed in 64 bits so that it cannot overflow before the division. Division
    // truncates towards zero, so the half takes the product's sign: 5 units at x = 6 give 30, then
    // 32 / 4 = 8, and -5 units give -8.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    const long long rounded =
        product >= 0 ? (product + half) / denominator : (product - half) / denominator;
    return static_cast<int>(rounded);
}

}  // namespace

int DialogBaseUnits::toPixelsX(int dialogUnits) const noexcept {
    return scaleRounded(dialogUnits, x, kHorizontalUnitsPerBase);
}

int DialogBaseUnits::toPixelsY(int dialogUnits) const noexcept {
    return scaleRounded(dialogUnits, y, kVerticalUnitsPerBase);
}

QRect DialogBaseUnits::toPixels(int left, int top, int width, int height) const noexcept {
    // Position and size are rounded separately: at x = 6, left 1 and width 1 end at 2 + 2 = 4,
    // while a left of 2 starts at 3.
    return QRect(toPixelsX(left), toPixelsY(top), toPixelsX(width), toPixelsY(height));
}

DialogBaseUnits baseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return DialogBaseUnits{scaleRounded(letters, 1, kAverageLetterCount), metrics.height()};
}

QFont panelFont() {
    const QString classic = QStringLiteral("MS Sans Serif");
    if (QFontDatabase::families().contains(classic, Qt::CaseInsensitive)) {
        return QFont(classic, kPanelPointSize);
    }
    QFont font(QStringLiteral("Sans Serif"), kPanelPointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace brimvale
