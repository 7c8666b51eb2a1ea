#pragma once
// The waterfall: one pane per channel shown, time running to the right with
// the newest at the right edge, 0 to 11025 Hz upwards, a frequency axis with
// the mains harmonics marked on it, and the colour scale's legend in dB.

#include <QImage>
#include <QWidget>

#include "spectrum_analysis.h"

namespace brimvale {

class SpectrumController;

class WaterfallCanvas : public QWidget {
    Q_OBJECT

public:
    // The controller must outlive the canvas.
    explicit WaterfallCanvas(SpectrumController& controller, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {760, 380}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintPane(QPainter& painter, const QRect& area, SpectrumChannel channel);
    void paintLegend(QPainter& painter, const QRect& area);

    SpectrumController& controller_;
    QImage image_;
};

}  // namespace brimvale
