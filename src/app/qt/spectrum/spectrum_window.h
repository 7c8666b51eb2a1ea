#pragma once
// The spectrum window in Qt: the choice boxes, the waterfall, the input level
// meter and the texts about the sound, built from what the spectrum
// controller offers. Ten times a second the controller drains the engine's
// tap and the window draws what it answers; the sound never waits for it.

#include <QWidget>
#include <vector>

#include "spectrum_controller.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace brimvale {

class AudioEngine;
class LevelMeterBar;
class WaterfallCanvas;

class SpectrumWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRefreshMs = SpectrumController::kRefreshMs;

    // The engine must outlive the window.
    explicit SpectrumWindow(AudioEngine& engine, QWidget* parent = nullptr);
    // The fields report nothing more: the controller goes before the widgets do.
    ~SpectrumWindow() override;

    // One refresh: what the timer runs.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeChoiceBox(std::size_t index);
    QLineEdit* makeChoiceField(std::size_t index);
    // A choice's box and field as the controller has them now.
    void showChoice(std::size_t index);
    // The picture and the texts as the controller has them now.
    void showSound();

    SpectrumController controller_;
    WaterfallCanvas* canvas_ = nullptr;
    LevelMeterBar* meter_ = nullptr;
    QLabel* conditionLabel_ = nullptr;
    QLabel* levelLabel_ = nullptr;
    std::vector<QLabel*> figureLabels_;
    std::vector<QComboBox*> choiceLists_;   // per choice; null for a number box
    std::vector<QLineEdit*> choiceFields_;  // per choice; null for none
    QTimer* timer_ = nullptr;
};

}  // namespace brimvale
