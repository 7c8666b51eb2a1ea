/*
 * Paints the meter afresh from the controller's readout on each paint event and stores no levels,
 * so asking for a repaint is enough to show new ones. meterPicture scales the readout to the bar's
 * height.
 */
#include "level_meter_bar.h"

#include <QPainter>

#include "spectrum_controller.h"
#include "spectrum_layout.h"

namespace brimvale {

LevelMeterBar::LevelMeterBar(const SpectrumController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setMinimumSize(60, 160);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void LevelMeterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // Leaves 8 pixels above and below the bar, room for scale labels that reach 7 pixels to either
    // side of their ticks.
    const QRect bar(kMeterScaleWidth, kClipLampHeight + 8, width() - kMeterScaleWidth - 4,
                    height() - kClipLampHeight - 16);
    const MeterPicture meter = meterPicture(controller_.readout(), bar.height());

    const QRect lamp(0, 0, width() - 1, kClipLampHeight);
    painter.fillRect(lamp, QColor::fromRgb(meter.lampColour));
    painter.setPen(QColor::fromRgb(meter.lampTextColour));
    painter.drawText(lamp, Qt::AlignCenter, QString::fromUtf8(kClipText.data(), 4));

    painter.fillRect(bar, QColor::fromRgb(kMeterBackground));
    // Offsets count upwards from the bar's bottom row. The extra pixel includes that row, so a
    // level height of 0 still paints one row.
    painter.fillRect(
        QRect(bar.left(), bar.bottom() - meter.levelHeight, bar.width(), meter.levelHeight + 1),
        QColor::fromRgb(meter.levelColour));
    const auto line = [&](int offset) {
        painter.drawLine(bar.left(), bar.bottom() - offset, bar.right(), bar.bottom() - offset);
    };
    painter.setPen(QPen(QColor::fromRgb(kPeakColour), 1));
    line(meter.peakOffset);
    painter.setPen(QPen(QColor::fromRgb(kPeakHoldColour), 2));
    // Drawn after the newest peak, so the held peak covers it where the two meet.
    line(meter.peakHoldOffset);

    painter.setPen(palette().windowText().color());
    for (const AxisTick& tick : meter.scale) {
        const int y = bar.bottom() - tick.offset;
        painter.drawLine(kMeterScaleWidth - 4, y, kMeterScaleWidth - 1, y);
        painter.drawText(QRect(0, y - 7, kMeterScaleWidth - 5, 14),
                         Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(tick.label));
    }
}

}  // namespace brimvale
