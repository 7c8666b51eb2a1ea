#pragma once
// The program's icon: the drawing and its 32 x 32 and 16 x 16 renderings.

#include <QIcon>

namespace brimvale {

QIcon loadPanelIcon();

}  // namespace brimvale
