#pragma once
// How the panel offers a further window without changing: the command's entry
// in its context menu and the command on Ctrl+Shift and its letter. The window
// is made on first use by the given function, raised when already open, and
// closed when the panel hides; nothing of it is remembered.

#include <QKeySequence>
#include <QString>
#include <functional>

#include "window_commands.h"

class QWidget;

namespace brimvale {

// Ctrl+Shift and the command's letter, on Linux and Windows alike.
QKeySequence windowShortcut(const WindowCommand& command);

// Makes the window, a child of the panel only so that it goes with it.
using WindowMaker = std::function<QWidget*(QWidget& panel)>;

// Adds the command to the panel as an action named objectName.
void offerWindow(QWidget& panel, const WindowCommand& command, const QString& objectName,
                 WindowMaker makeWindow);

}  // namespace brimvale
