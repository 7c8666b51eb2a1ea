#pragma once
// The control panel in Qt, the program's only window on Linux. Names follow
// the classic dialog model the panel was designed in: BrimvaleDlg is the
// dialog built from layout 102, OnInitDialog its initialisation before it is
// first shown, DoDataExchange the binding of control members to their
// identifiers, and the message table the list of (control, notification,
// handler) rows. The behaviour behind every row is the PanelController's;
// this class is the view: widgets from the layout table, tab order, wiring.

#include <QDialog>
#include <QIcon>

#include "dialog_units.h"
#include "panel_builder.h"
#include "panel_controller.h"
#include "panel_view.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;

namespace brimvale {

class AudioEngine;
class UpDownControl;

class BrimvaleDlg : public QDialog, public PanelView {
    Q_OBJECT

public:
    // The engine must outlive the panel.
    explicit BrimvaleDlg(AudioEngine& engine, QWidget* parent = nullptr);
    ~BrimvaleDlg() override;

    // Initialises the panel before it is first shown, whichever way it is shown.
    void setVisible(bool visible) override;

    // The dialog's OK and Cancel commands (Enter, Escape, the close box, Alt+F4
    // and the Quit button); both quit.
    void accept() override;
    void reject() override;

    // The control with this identifier, or null; for checks from outside.
    QWidget* control(int id) const { return controls_.value(id, nullptr); }

    // PanelView.
    void setStatusText(std::string_view text) override;
    void setFileNameText(std::string_view text) override;
    void setLengthText(std::string_view text) override;
    void tickModeBox(ProcessingMode mode) override;
    void setSliderPositions(int feedback, int volume) override;
    void endPanel() override;

private:
    void OnInitDialog();
    void DoDataExchange();
    void connectMessageTable();

    QIcon panelIcon_;
    DialogBaseUnits units_;
    ControlsById controls_;
    bool initialised_ = false;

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

    // Last: destroyed first, so the streams stop while the widgets still exist.
    PanelController controller_;
};

}  // namespace brimvale
