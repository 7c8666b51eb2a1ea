#pragma once
// The waterfall: one pane per channel shown, time running to the right with
// the newest at the right edge, 0 to 11025 Hz upwards, a frequency axis with
// the mains harmonics marked on it, and the colour scale's legend in dB.

#include <QImage>
#include <QWidget>
#include <vector>

#include "spectrum_analysis.h"

namespace brimvale {

class WaterfallCanvas : public QWidget {
    Q_OBJECT

public:
    explicit WaterfallCanvas(SpectrumAnalysis& analysis, QWidget* parent = nullptr);

    void setChannels(std::vector<SpectrumChannel> channels);
    void setSeconds(int seconds);
    QSize sizeHint() const override { return {760, 380}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintPane(QPainter& painter, const QRect& area, SpectrumChannel channel);
    void paintFrequencyAxis(QPainter& painter, const QRect& pane);
    void paintLegend(QPainter& painter, const QRect& area);

    SpectrumAnalysis& analysis_;
    std::vector<SpectrumChannel> channels_{SpectrumChannel::Output};
    int seconds_ = 20;
    QImage image_;
};

}  // namespace brimvale
