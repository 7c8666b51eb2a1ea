#pragma once
// The input level meter: a vertical bar of the rms level in dBFS with the
// newest peak and the held peak as lines, and the clip lamp above it.

#include <QWidget>

namespace brimvale {

class SpectrumController;

class LevelMeterBar : public QWidget {
    Q_OBJECT

public:
    // The controller must outlive the meter.
    explicit LevelMeterBar(const SpectrumController& controller, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {70, 240}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const SpectrumController& controller_;
};

}  // namespace brimvale
