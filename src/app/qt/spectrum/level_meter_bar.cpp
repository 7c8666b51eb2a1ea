#include "level_meter_bar.h"

#include <QPainter>
#include <algorithm>

namespace brimvale {
namespace {

constexpr double kBottomDb = -90.0;
constexpr int kLampHeight = 22;
constexpr int kScaleWidth = 30;

}  // namespace

LevelMeterBar::LevelMeterBar(QWidget* parent) : QWidget(parent) {
    setMinimumSize(60, 160);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void LevelMeterBar::setReadout(const SpectrumReadout& readout) {
    level_ = readout.levelDb;
    peak_ = readout.peakDb;
    held_ = readout.peakHoldDb;
    clip_ = readout.clipLit;
    update();
}

void LevelMeterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRect lamp(0, 0, width() - 1, kLampHeight);
    painter.fillRect(lamp, clip_ ? QColor(230, 30, 30) : QColor(70, 20, 20));
    painter.setPen(clip_ ? Qt::white : QColor(150, 110, 110));
    painter.drawText(lamp, Qt::AlignCenter, tr("CLIP"));

    const QRect bar(kScaleWidth, kLampHeight + 8, width() - kScaleWidth - 4,
                    height() - kLampHeight - 16);
    const auto yOf = [&bar](double db) {
        const double t = std::clamp((db - kBottomDb) / -kBottomDb, 0.0, 1.0);
        return bar.bottom() - int(t * bar.height());
    };
    painter.fillRect(bar, Qt::black);
    const int top = yOf(level_);
    QColor fill = level_ > -6.0    ? QColor(230, 60, 40)
                  : level_ > -20.0 ? QColor(240, 200, 40)
                                   : QColor(60, 200, 80);
    painter.fillRect(QRect(bar.left(), top, bar.width(), bar.bottom() - top + 1), fill);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawLine(bar.left(), yOf(peak_), bar.right(), yOf(peak_));
    painter.setPen(QPen(QColor(255, 80, 80), 2));
    painter.drawLine(bar.left(), yOf(held_), bar.right(), yOf(held_));

    painter.setPen(palette().windowText().color());
    for (int db = 0; db >= int(kBottomDb); db -= 10) {
        const int y = yOf(db);
        painter.drawLine(kScaleWidth - 4, y, kScaleWidth - 1, y);
        painter.drawText(QRect(0, y - 7, kScaleWidth - 5, 14), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(db));
    }
}

}  // namespace brimvale
