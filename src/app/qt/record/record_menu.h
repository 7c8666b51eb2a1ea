#pragma once
// How the panel offers the Record window without changing: an entry
// "Record…" beside "Spectrum…" in its context menu, and the same command on
// a shortcut. The program's recorder is made here with the panel, on its
// engine before the streams start, and goes with the panel, closing its file;
// the window is made on first use, raised when already open, and closed when
// the panel hides. Recording goes on while the window is closed; nothing of
// it is remembered between runs.

#include <QKeySequence>

#include "window_commands.h"

class QWidget;

namespace brimvale {

class AudioEngine;

inline constexpr const char* kRecordCommand = kRecordWindowCommand.text.data();
// Ctrl+Shift+R, on Linux and Windows alike.
QKeySequence recordShortcut();

// Adds the command to the panel before its engine starts; the engine must
// outlive the panel.
void offerRecordWindow(QWidget& panel, AudioEngine& engine);

}  // namespace brimvale
