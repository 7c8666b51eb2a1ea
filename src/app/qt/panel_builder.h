#pragma once
// Creates the panel's controls from a layout table, placed in pixels through
// the dialog's base units, in layout order (which makes it the tab order).

#include <QHash>
#include <span>

#include "dialog_units.h"
#include "panel_layout.h"

class QWidget;

namespace brimvale {

// The controls that have an identifier, by identifier; labels are not listed.
using ControlsById = QHash<int, QWidget*>;

ControlsById buildControls(std::span<const ControlEntry> layout, QWidget& panel,
                           const DialogBaseUnits& units);

}  // namespace brimvale
