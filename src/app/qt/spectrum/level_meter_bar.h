#pragma once
// The input level meter: a vertical bar of the rms level in dBFS with the
// newest peak and the held peak as lines, and the clip lamp above it.

#include <QWidget>

#include "spectrum_readout.h"

namespace brimvale {

class LevelMeterBar : public QWidget {
    Q_OBJECT

public:
    explicit LevelMeterBar(QWidget* parent = nullptr);
    void setReadout(const SpectrumReadout& readout);
    QSize sizeHint() const override { return {70, 240}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double level_ = -120.0;
    double peak_ = -120.0;
    double held_ = -120.0;
    bool clip_ = false;
};

}  // namespace brimvale
