#include "brimvale_dlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <array>
#include <string_view>

#include "audio_engine.h"
#include "panel_icon.h"
#include "panel_layout.h"
#include "up_down_control.h"

namespace brimvale {
namespace {

constexpr std::string_view kGreeting = "Brimvale lives!";
constexpr int kHumFrequency60 = 60;
constexpr int kHumFrequency50 = 50;
// How often the panel looks whether sound still flows: often enough that a
// lost server shows at once, rarely enough to cost nothing.
constexpr int kStreamHealthPollMs = 250;

// The order in which every mode handler sets the five boxes.
constexpr std::array<int, 5> kModeBoxOrder{kIdStraightThru, kIdDoubleFrequency, kIdHalfFrequency,
                                           kIdHumNull60, kIdHumNull50};

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename Control>
Control* bind(const ControlsById& controls, int id) {
    return qobject_cast<Control*>(controls.value(id, nullptr));
}

}  // namespace

BrimvaleDlg::BrimvaleDlg(AudioEngine& engine, QWidget* parent)
    : QDialog(parent),
      engine_(engine),
      panelIcon_(loadPanelIcon()),
      units_{},
      healthStatus_(engine.streamHealth, kGreeting) {
    // A window of its own (with its own taskbar entry), with a caption and a
    // close box but no minimise, maximise or help button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(toQString(kPanelCaption));
    setFont(panelFont());
    units_ = baseUnitsOf(font());
    controls_ = buildControls(kPanelLayout, *this, units_);
    setFixedSize(units_.toPixelsX(kPanelWidthDlu), units_.toPixelsY(kPanelHeightDlu));
}

BrimvaleDlg::~BrimvaleDlg() {
    // Normally Quit has stopped the streams already; a panel destroyed without
    // closing must not leave block events reading the engine either.
    engine_.devices.stop();
    engine_.exportView.attach(nullptr);
}

void BrimvaleDlg::setVisible(bool visible) {
    if (visible && !initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void BrimvaleDlg::OnInitDialog() {
    // 1. Bind the control members and the message table.
    DoDataExchange();
    connectMessageTable();
    engine_.exportView.attach(this);
    // 2. The icon, for the title bar, the taskbar and the window switcher alike.
    setWindowIcon(panelIcon_);
    // 3. Publish the slider positions for the block events.
    publishSliderPositions();
    // 4. Straight thru ticked, the other four cleared.
    tickModeBox(kIdStraightThru);
    // 5.
    engine_.settings.setMode(ProcessingMode::StraightThru);
    // 6.
    feedbackSlider->setValue(kDefaultFeedbackPosition);
    volumeSlider->setValue(kDefaultVolumePosition);
    // 7. to 9. Everything a block event reads is ready before the streams start.
    engine_.pump.clearBuffers();
    fillGainTable(engine_.gains);
    const std::string_view failure = engine_.devices.start();
    if (!failure.empty()) {
        // 10. Silent: the export defaults stay unset and the boxes empty.
        setStatusText(failure);
    } else {
        // 11.
        engine_.historyExport.setDefaults();
        setStatusText(kGreeting);
        if (engine_.streamHealth != nullptr) {
            healthStatus_.started();
            healthTimer_ = new QTimer(this);
            connect(healthTimer_, &QTimer::timeout, this, &BrimvaleDlg::pollStreamHealth);
            healthTimer_->start(kStreamHealthPollMs);
        }
    }
    // 12. The focus starts on the first control in tab order.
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
    connect(doubleFrequencyBox, &QCheckBox::clicked, this, &BrimvaleDlg::OnDoubleFrequency);
    connect(halfFrequencyBox, &QCheckBox::clicked, this, &BrimvaleDlg::OnHalfFrequency);
    connect(humNull60Box, &QCheckBox::clicked, this, &BrimvaleDlg::OnHumNull60);
    connect(humNull50Box, &QCheckBox::clicked, this, &BrimvaleDlg::OnHumNull50);
    connect(straightThruBox, &QCheckBox::clicked, this, &BrimvaleDlg::OnStraightThru);
    connect(saveButton, &QPushButton::clicked, this, &BrimvaleDlg::save);
    connect(fileNumberSpinner, &UpDownControl::deltaPos, this, &BrimvaleDlg::stepFileNumber);
    connect(lengthSpinner, &UpDownControl::deltaPos, this, &BrimvaleDlg::stepSaveSeconds);
    connect(quitButton, &QPushButton::clicked, this, &BrimvaleDlg::accept);
}

void BrimvaleDlg::publishSliderPositions() {
    // Block events read the positions without waiting for this thread: each
    // move is mirrored into the engine's atomics at once.
    AtomicSliderPositions& positions = engine_.sliders;
    positions.setVolumePosition(volumeSlider->value());
    positions.setFeedbackPosition(feedbackSlider->value());
    connect(volumeSlider, &QSlider::valueChanged, this,
            [&positions](int position) { positions.setVolumePosition(position); });
    connect(feedbackSlider, &QSlider::valueChanged, this,
            [&positions](int position) { positions.setFeedbackPosition(position); });
}

void BrimvaleDlg::tickModeBox(int boxId) {
    // Setting a box from here raises no click, so no handler runs another.
    for (const int id : kModeBoxOrder) bind<QCheckBox>(controls_, id)->setChecked(id == boxId);
}

void BrimvaleDlg::OnStraightThru() {
    tickModeBox(kIdStraightThru);
    engine_.settings.setMode(ProcessingMode::StraightThru);
}

void BrimvaleDlg::OnDoubleFrequency() {
    tickModeBox(kIdDoubleFrequency);
    engine_.settings.setMode(ProcessingMode::DoubleFrequency);
}

void BrimvaleDlg::OnHalfFrequency() {
    tickModeBox(kIdHalfFrequency);
    engine_.settings.setMode(ProcessingMode::HalfFrequency);
}

// The hum handlers ask for the canceller to be set up afresh before storing
// the mode, so a block that sees the hum mode also sees the request; the block
// event applies it before processing, so the reset never overlaps a block.
void BrimvaleDlg::OnHumNull60() {
    tickModeBox(kIdHumNull60);
    engine_.retune.request(kHumFrequency60);
    engine_.settings.setMode(ProcessingMode::HumNull60);
}

void BrimvaleDlg::OnHumNull50() {
    tickModeBox(kIdHumNull50);
    engine_.retune.request(kHumFrequency50);
    engine_.settings.setMode(ProcessingMode::HumNull50);
}

void BrimvaleDlg::save() { engine_.historyExport.save(); }

// The export's answer (0, let the spinner complete the change) matters only to
// a spinner that keeps a position of its own; ours keeps none.
void BrimvaleDlg::stepFileNumber(int delta) { engine_.historyExport.stepFileNumber(delta); }

void BrimvaleDlg::stepSaveSeconds(int delta) { engine_.historyExport.stepSaveSeconds(delta); }

void BrimvaleDlg::pollStreamHealth() {
    if (const std::string_view text = healthStatus_.poll(); !text.empty()) setStatusText(text);
}

void BrimvaleDlg::setStatusText(std::string_view text) { statusLine->setText(toQString(text)); }

void BrimvaleDlg::setFileNameText(std::string_view text) {
    fileNameBox->setText(toQString(text));
}

void BrimvaleDlg::setLengthText(std::string_view text) { lengthBox->setText(toQString(text)); }

void BrimvaleDlg::accept() { OnOK(); }
void BrimvaleDlg::reject() { OnCancel(); }
void BrimvaleDlg::OnOK() { quit(); }
void BrimvaleDlg::OnCancel() { quit(); }

void BrimvaleDlg::quit() {
    if (healthTimer_ != nullptr) healthTimer_->stop();
    healthStatus_.stopped();
    // Streams first: when stop returns no block event runs or can follow, so
    // none outlives the panel.
    engine_.devices.stop();
    QDialog::accept();
}

}  // namespace brimvale
