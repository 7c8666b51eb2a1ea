/*
 * Offers the spectrum window through offerWindow, giving it a function that makes the window on
 * the engine, held by reference.
 */
#include "spectrum_menu.h"

#include "spectrum_window.h"
#include "window_offer.h"

namespace brimvale {

QKeySequence spectrumShortcut() { return windowShortcut(kSpectrumWindowCommand); }

void offerSpectrumWindow(QWidget& panel, AudioEngine& engine) {
    offerWindow(panel, kSpectrumWindowCommand, QStringLiteral("spectrumAction"),
                [&engine](QWidget& owner) { return new SpectrumWindow(engine, &owner); });
}

}  // namespace brimvale
