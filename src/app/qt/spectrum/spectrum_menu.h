#pragma once
// How the panel offers the spectrum window without changing: an entry
// "Spectrum…" in its context menu and the same command on a shortcut. The
// window is made on first use, raised when already open, and closed when
// the panel hides; nothing of it is remembered.

#include <QKeySequence>

#include "window_commands.h"

class QWidget;

namespace brimvale {

class AudioEngine;

inline constexpr const char* kSpectrumCommand = kSpectrumWindowCommand.text.data();
// Ctrl+Shift+S, on Linux and Windows alike.
QKeySequence spectrumShortcut();

// Adds the command to the panel; the engine must outlive the panel.
void offerSpectrumWindow(QWidget& panel, AudioEngine& engine);

}  // namespace brimvale
