#pragma once
// The spectrum window: the waterfall of what is played or heard or both, the
// input level meter with its clip lamp, the mains frequency with a hint when
// the ticked hum box does not match it, the hum removed, the guard, and the
// choice of canceller. Ten times a second it drains the engine's tap into the
// analysis and draws what that answers; the sound never waits for it.

#include <QWidget>
#include <memory>

#include "spectrum_analysis.h"

class QComboBox;
class QLabel;
class QSpinBox;
class QTimer;

namespace brimvale {

class AudioEngine;
class LevelMeterBar;
class WaterfallCanvas;

class SpectrumWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 100;

    // The engine must outlive the window.
    explicit SpectrumWindow(AudioEngine& engine, QWidget* parent = nullptr);
    ~SpectrumWindow() override;

    // One refresh: what the timer runs.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showSource(int index);

    AudioEngine& engine_;
    std::unique_ptr<SpectrumAnalysis> analysis_;
    QComboBox* sourceChoice_ = nullptr;
    QSpinBox* secondsChoice_ = nullptr;
    QComboBox* cancellerChoice_ = nullptr;
    WaterfallCanvas* canvas_ = nullptr;
    LevelMeterBar* meter_ = nullptr;
    QLabel* conditionLabel_ = nullptr;
    QLabel* levelLabel_ = nullptr;
    QLabel* mainsLabel_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    QLabel* humRemovedLabel_ = nullptr;
    QLabel* guardLabel_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace brimvale
