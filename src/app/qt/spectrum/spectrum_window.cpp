#include "spectrum_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "audio_engine.h"
#include "level_meter_bar.h"
#include "waterfall_canvas.h"

namespace brimvale {
namespace {

QString toQString(const std::string& text) { return QString::fromUtf8(text.c_str()); }

QLabel* makeLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString decibels(double value) { return QString::number(value, 'f', 1); }

}  // namespace

SpectrumWindow::SpectrumWindow(AudioEngine& engine, QWidget* parent)
    : QWidget(parent, Qt::Window),
      engine_(engine),
      analysis_(std::make_unique<SpectrumAnalysis>()) {
    setWindowTitle(tr("Brimvale spectrum"));
    setObjectName(QStringLiteral("spectrumWindow"));

    sourceChoice_ = new QComboBox(this);
    sourceChoice_->setObjectName(QStringLiteral("sourceChoice"));
    sourceChoice_->addItems({tr("Played (output)"), tr("Heard (input)"), tr("Both side by side")});
    secondsChoice_ = new QSpinBox(this);
    secondsChoice_->setObjectName(QStringLiteral("secondsChoice"));
    secondsChoice_->setRange(kMinWaterfallSeconds, kMaxWaterfallSeconds);
    secondsChoice_->setSingleStep(10);
    secondsChoice_->setValue(20);
    secondsChoice_->setSuffix(tr(" s"));
    cancellerChoice_ = new QComboBox(this);
    cancellerChoice_->setObjectName(QStringLiteral("cancellerChoice"));
    cancellerChoice_->addItems({tr("Standard canceller"), tr("Tracking canceller")});
    cancellerChoice_->setCurrentIndex(engine_.cancellerChoice() == CancellerChoice::Tracking ? 1
                                                                                             : 0);

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(tr("Show:"), this));
    controls->addWidget(sourceChoice_);
    controls->addSpacing(12);
    controls->addWidget(new QLabel(tr("Last:"), this));
    controls->addWidget(secondsChoice_);
    controls->addSpacing(12);
    controls->addWidget(new QLabel(tr("Hum boxes use the:"), this));
    controls->addWidget(cancellerChoice_);
    controls->addStretch();

    canvas_ = new WaterfallCanvas(*analysis_, this);
    canvas_->setObjectName(QStringLiteral("waterfall"));
    meter_ = new LevelMeterBar(this);
    meter_->setObjectName(QStringLiteral("levelMeter"));
    levelLabel_ = makeLabel(this, "levelLabel");
    auto* meterColumn = new QVBoxLayout;
    meterColumn->addWidget(new QLabel(tr("Input"), this));
    meterColumn->addWidget(meter_, 1);
    meterColumn->addWidget(levelLabel_);
    auto* picture = new QHBoxLayout;
    picture->addWidget(canvas_, 1);
    picture->addLayout(meterColumn);

    conditionLabel_ = makeLabel(this, "conditionLabel");
    conditionLabel_->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
    mainsLabel_ = makeLabel(this, "mainsLabel");
    hintLabel_ = makeLabel(this, "hintLabel");
    hintLabel_->setStyleSheet(QStringLiteral("color: #a05000; font-weight: bold"));
    humRemovedLabel_ = makeLabel(this, "humRemovedLabel");
    guardLabel_ = makeLabel(this, "guardLabel");
    auto* figures = new QGridLayout;
    figures->addWidget(new QLabel(tr("Mains:"), this), 0, 0);
    figures->addWidget(mainsLabel_, 0, 1);
    figures->addWidget(hintLabel_, 1, 0, 1, 2);
    figures->addWidget(humRemovedLabel_, 2, 0, 1, 2);
    figures->addWidget(guardLabel_, 3, 0, 1, 2);
    figures->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(conditionLabel_);
    layout->addLayout(picture, 1);
    layout->addLayout(figures);

    connect(sourceChoice_, &QComboBox::currentIndexChanged, this, &SpectrumWindow::showSource);
    connect(secondsChoice_, &QSpinBox::valueChanged, canvas_, &WaterfallCanvas::setSeconds);
    connect(cancellerChoice_, &QComboBox::currentIndexChanged, this, [this](int index) {
        engine_.chooseCanceller(index == 1 ? CancellerChoice::Tracking : CancellerChoice::Standard);
    });
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &SpectrumWindow::refresh);
    refresh();
}

SpectrumWindow::~SpectrumWindow() { engine_.analysisTap().listen(false); }

void SpectrumWindow::showEvent(QShowEvent* event) {
    // Blocks left from an earlier window belong to another time.
    AnalysisTap& tap = engine_.analysisTap();
    while (tap.next()) {
    }
    tap.listen(true);
    timer_->start(kRefreshMs);
    QWidget::showEvent(event);
}

void SpectrumWindow::hideEvent(QHideEvent* event) {
    timer_->stop();
    engine_.analysisTap().listen(false);
    QWidget::hideEvent(event);
}

void SpectrumWindow::showSource(int index) {
    switch (index) {
        case 1: canvas_->setChannels({SpectrumChannel::Input}); break;
        case 2: canvas_->setChannels({SpectrumChannel::Input, SpectrumChannel::Output}); break;
        default: canvas_->setChannels({SpectrumChannel::Output}); break;
    }
}

void SpectrumWindow::refresh() {
    analysis_->poll(engine_.analysisTap(), engine_.streamHealth() == StreamHealth::Flowing,
                    SpectrumAnalysis::Clock::now());
    const SpectrumReadout& r = analysis_->readout();
    conditionLabel_->setText(toQString(r.conditionText));
    conditionLabel_->setVisible(!r.conditionText.empty());
    levelLabel_->setText(tr("%1 dBFS\npeak %2").arg(decibels(r.levelDb), decibels(r.peakHoldDb)));
    mainsLabel_->setText(toQString(r.mainsText));
    hintLabel_->setText(toQString(r.hintText));
    hintLabel_->setVisible(!r.hintText.empty());
    humRemovedLabel_->setText(toQString(r.humRemovedText));
    guardLabel_->setText(toQString(r.guardText));
    meter_->setReadout(r);
    canvas_->update();
}

}  // namespace brimvale
