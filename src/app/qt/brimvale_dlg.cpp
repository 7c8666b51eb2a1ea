#include "brimvale_dlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <string_view>

#include "audio_engine.h"
#include "panel_icon.h"
#include "panel_layout.h"
#include "record_menu.h"
#include "spectrum_menu.h"
#include "up_down_control.h"

namespace brimvale {
namespace {

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename Control>
Control* bind(const ControlsById& controls, int id) {
    return qobject_cast<Control*>(controls.value(id, nullptr));
}

// Often enough that a lost server shows at once, rarely enough to cost nothing.
constexpr int kStreamHealthPollMs = 250;

}  // namespace

BrimvaleDlg::BrimvaleDlg(AudioEngine& engine, QWidget* parent)
    : QDialog(parent), panelIcon_(loadPanelIcon()), units_{}, controller_(engine, *this) {
    // A window of its own (with its own taskbar entry), with a caption and a
    // close box but no minimise, maximise or help button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(toQString(kPanelCaption));
    setFont(panelFont());
    units_ = baseUnitsOf(font());
    controls_ = buildControls(kPanelLayout, *this, units_);
    setFixedSize(units_.toPixelsX(kPanelWidthDlu), units_.toPixelsY(kPanelHeightDlu));
    // The spectrum window, from the context menu and its shortcut.
    offerSpectrumWindow(*this, engine);
    // The Record window beside it, its recorder on the engine before it starts.
    offerRecordWindow(*this, engine);
}

// The controller, destroyed first, stops the streams if no close path has.
BrimvaleDlg::~BrimvaleDlg() = default;

void BrimvaleDlg::setVisible(bool visible) {
    if (visible && !initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void BrimvaleDlg::OnInitDialog() {
    // Control members bound to their controls, and each control's
    // notifications routed to its handler.
    DoDataExchange();
    connectMessageTable();
    // The icon, for the title bar, the taskbar and the window switcher alike.
    setWindowIcon(panelIcon_);
    // Boxes, mode, sliders, streams and the status line.
    controller_.OnInitDialog();
    // Whether sound still flows: the status line follows a sound server
    // that goes away and comes back.
    auto* healthTimer = new QTimer(this);
    connect(healthTimer, &QTimer::timeout, this, [this] { controller_.OnStreamHealthTimer(); });
    healthTimer->start(kStreamHealthPollMs);
    // The focus starts on the first control in tab order.
    quitButton->setFocus(Qt::OtherFocusReason);
}

void BrimvaleDlg::DoDataExchange() {
    volumeSlider = bind<QSlider>(controls_, kIdVolumeSlider);
    lengthBox = bind<QLineEdit>(controls_, kIdLengthBox);
    fileNameBox = bind<QLineEdit>(controls_, kIdFileNameBox);
    straightThruBox = bind<QCheckBox>(controls_, kIdStraightThru);
    feedbackSlider = bind<QSlider>(controls_, kIdFeedbackSlider);
    humNull50Box = bind<QCheckBox>(controls_, kIdHumNull50);
    humNull60Box = bind<QCheckBox>(controls_, kIdHumNull60);
    halfFrequencyBox = bind<QCheckBox>(controls_, kIdHalfFrequency);
    doubleFrequencyBox = bind<QCheckBox>(controls_, kIdDoubleFrequency);
    statusLine = bind<QLineEdit>(controls_, kIdStatusLine);
    quitButton = bind<QPushButton>(controls_, kIdQuit);
    saveButton = bind<QPushButton>(controls_, kIdSave);
    fileNumberSpinner = bind<UpDownControl>(controls_, kIdFileNumberSpinner);
    lengthSpinner = bind<UpDownControl>(controls_, kIdLengthSpinner);
}

// The panel's message table: every (control, notification) pair and its
// handler, in one place. Painting, the minimised icon, timers and cancel-mode
// need no rows here: the toolkit handles them itself. F1 has no row either,
// since no help content belongs to the program. Escape, the close box and
// Alt+F4 reach reject(), Enter and the Quit button accept(); both quit.
void BrimvaleDlg::connectMessageTable() {
    PanelController* c = &controller_;
    connect(doubleFrequencyBox, &QCheckBox::clicked, this, [c] { c->OnDoubleFrequency(); });
    connect(halfFrequencyBox, &QCheckBox::clicked, this, [c] { c->OnHalfFrequency(); });
    connect(humNull60Box, &QCheckBox::clicked, this, [c] { c->OnHumNull60(); });
    connect(humNull50Box, &QCheckBox::clicked, this, [c] { c->OnHumNull50(); });
    connect(straightThruBox, &QCheckBox::clicked, this, [c] { c->OnStraightThru(); });
    connect(saveButton, &QPushButton::clicked, this, [c] { c->OnSave(); });
    // The export's answer (0, let the spinner complete the change) matters
    // only to a spinner that keeps a position of its own; this one keeps none.
    connect(fileNumberSpinner, &UpDownControl::deltaPos, this,
            [c](int delta) { c->OnFileNumberDelta(delta); });
    connect(lengthSpinner, &UpDownControl::deltaPos, this,
            [c](int delta) { c->OnLengthDelta(delta); });
    connect(feedbackSlider, &QSlider::valueChanged, this,
            [c](int position) { c->OnFeedbackMoved(position); });
    connect(volumeSlider, &QSlider::valueChanged, this,
            [c](int position) { c->OnVolumeMoved(position); });
    connect(quitButton, &QPushButton::clicked, this, &BrimvaleDlg::accept);
}

void BrimvaleDlg::tickModeBox(ProcessingMode mode) {
    for (const ModeBox& box : kModeBoxes) {
        bind<QCheckBox>(controls_, box.id)->setChecked(box.mode == mode);
    }
}

void BrimvaleDlg::setSliderPositions(int feedback, int volume) {
    feedbackSlider->setValue(feedback);
    volumeSlider->setValue(volume);
}

void BrimvaleDlg::setStatusText(std::string_view text) { statusLine->setText(toQString(text)); }

void BrimvaleDlg::setFileNameText(std::string_view text) { fileNameBox->setText(toQString(text)); }

void BrimvaleDlg::setLengthText(std::string_view text) { lengthBox->setText(toQString(text)); }

void BrimvaleDlg::accept() { controller_.OnOK(); }
void BrimvaleDlg::reject() { controller_.OnCancel(); }

void BrimvaleDlg::endPanel() { QDialog::accept(); }

}  // namespace brimvale
