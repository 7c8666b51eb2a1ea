#pragma once
// The control panel, the program's only window. Built from layout 102; its
// initialisation starts the audio side, its handlers turn clicks into modes
// and saves, and every way of closing it stops the streams before it ends.

#include <QDialog>
#include <QIcon>

#include "audio/stream_health_status.h"
#include "dialog_units.h"
#include "export/export_view.h"
#include "panel_builder.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;

namespace brimvale {

struct AudioEngine;
class UpDownControl;

class BrimvaleDlg : public QDialog, public ExportView {
    Q_OBJECT

public:
    // The engine must outlive the panel.
    explicit BrimvaleDlg(AudioEngine& engine, QWidget* parent = nullptr);
    ~BrimvaleDlg() override;

    // Initialises the panel before it is first shown, whichever way it is shown.
    void setVisible(bool visible) override;

    // The dialog's OK and Cancel commands; both quit.
    void accept() override;
    void reject() override;

    // The control with this identifier, or null; for checks from outside.
    QWidget* control(int id) const { return controls_.value(id, nullptr); }
    const DialogBaseUnits& baseUnits() const noexcept { return units_; }

    // Mode handlers.
    void OnStraightThru();
    void OnDoubleFrequency();
    void OnHalfFrequency();
    void OnHumNull60();
    void OnHumNull50();
    // Save and the two spinners, handed to the history export.
    void save();
    void stepFileNumber(int delta);
    void stepSaveSeconds(int delta);
    // Quit.
    void OnOK();
    void OnCancel();

    // While the streams run, on a timer of the panel's: shows the failure text
    // of a stream that was lost, and the greeting once sound flows again.
    void pollStreamHealth();

    // What the history export shows: the status line and the two boxes.
    void setStatusText(std::string_view text) override;
    void setFileNameText(std::string_view text) override;
    void setLengthText(std::string_view text) override;

private:
    void OnInitDialog();
    void DoDataExchange();
    void connectMessageTable();
    void publishSliderPositions();
    void tickModeBox(int boxId);
    void quit();

    AudioEngine& engine_;
    QIcon panelIcon_;
    DialogBaseUnits units_;
    ControlsById controls_;
    bool initialised_ = false;
    StreamHealthStatus healthStatus_;
    QTimer* healthTimer_ = nullptr;

    // Bound to their controls by DoDataExchange.
    QSlider* volumeSlider = nullptr;
    QLineEdit* lengthBox = nullptr;
    QLineEdit* fileNameBox = nullptr;
    QCheckBox* straightThruBox = nullptr;
    QSlider* feedbackSlider = nullptr;
    QCheckBox* humNull50Box = nullptr;
    QCheckBox* humNull60Box = nullptr;
    QCheckBox* halfFrequencyBox = nullptr;
    QCheckBox* doubleFrequencyBox = nullptr;
    QLineEdit* statusLine = nullptr;
    QPushButton* quitButton = nullptr;
    QPushButton* saveButton = nullptr;
    UpDownControl* fileNumberSpinner = nullptr;
    UpDownControl* lengthSpinner = nullptr;
};

}  // namespace brimvale
