#include "panel_icon.h"

namespace brimvale {

QIcon loadPanelIcon() {
    // The two renderings of the drawing; the desktop's icon theme has the drawing itself.
    QIcon icon;
    icon.addFile(QStringLiteral(":/brimvale/brimvale-32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/brimvale/brimvale-16.png"), QSize(16, 16));
    return icon;
}

}  // namespace brimvale
