/*
 * Builds the spectrum window from the controller's choices and figures and keeps it in step with
 * them. Input goes to the controller first, and showChoice or showSound then displays what it
 * holds. The timer runs refresh only while the window is shown. choiceLists_ and choiceFields_
 * have one entry per choice, null where there is no such widget, so one index serves the
 * controller and both vectors.
 */
#include "spectrum_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "level_meter_bar.h"
#include "spectrum_layout.h"
#include "waterfall_canvas.h"

namespace brimvale {
namespace {

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The tone is applied here, when the label is made; showText later changes only the words and the
// visibility.
QLabel* makeLabel(QWidget* parent, const SpectrumText& text) {
    auto* label = new QLabel(parent);
    label->setObjectName(toQString(text.name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (text.tone != TextTone::Plain) {
        const std::uint32_t colour =
            text.tone == TextTone::Alarm ? kAlarmTextColour : kWarningTextColour;
        label->setStyleSheet(
            QStringLiteral("color: %1; font-weight: bold").arg(QColor::fromRgb(colour).name()));
    }
    return label;
}

void showText(QLabel* label, const SpectrumText& text) {
    label->setText(toQString(text.text));
    label->setVisible(!text.text.empty());
}

}  // namespace

SpectrumWindow::SpectrumWindow(AudioEngine& engine, QWidget* parent)
    : QWidget(parent, Qt::Window), controller_(engine) {
    setWindowTitle(toQString(kSpectrumTitle));
    setObjectName(QStringLiteral("spectrumWindow"));

    auto* controls = new QHBoxLayout;
    for (std::size_t i = 0; i < controller_.choices().size(); ++i) {
        if (i > 0) controls->addSpacing(12);
        controls->addWidget(new QLabel(toQString(controller_.choices()[i].label), this));
        controls->addWidget(makeChoiceBox(i));
        // Stored even when null, so that the indexes keep matching the controller's choices.
        choiceFields_.push_back(makeChoiceField(i));
        if (choiceFields_.back() != nullptr) {
            controls->addWidget(choiceFields_.back());
            controls->addWidget(new QLabel(toQString(controller_.choices()[i].fieldUnit), this));
        }
    }
    controls->addStretch();

    canvas_ = new WaterfallCanvas(controller_, this);
    canvas_->setObjectName(QStringLiteral("waterfall"));
    meter_ = new LevelMeterBar(controller_, this);
    meter_->setObjectName(QStringLiteral("levelMeter"));
    // Made without text; showSound fills in the level and the held peak.
    levelLabel_ = makeLabel(this, {"levelLabel", {}, {}, TextTone::Plain});
    auto* meterColumn = new QVBoxLayout;
    meterColumn->addWidget(new QLabel(toQString(kMeterTitle), this));
    meterColumn->addWidget(meter_, 1);
    meterColumn->addWidget(levelLabel_);
    auto* picture = new QHBoxLayout;
    picture->addWidget(canvas_, 1);
    picture->addLayout(meterColumn);

    conditionLabel_ = makeLabel(this, controller_.condition());
    auto* figures = new QGridLayout;
    int row = 0;
    for (const SpectrumText& text : controller_.figures()) {
        QLabel* label = makeLabel(this, text);
        figureLabels_.push_back(label);
        if (text.caption.empty()) {
            figures->addWidget(label, row++, 0, 1, 2);
        } else {
            figures->addWidget(new QLabel(toQString(text.caption), this), row, 0);
            figures->addWidget(label, row++, 1);
        }
    }
    figures->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(conditionLabel_);
    layout->addLayout(picture, 1);
    layout->addLayout(figures);

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &SpectrumWindow::refresh);
    // Comes last because it writes to the labels and asks the meter and the canvas to repaint.
    refresh();
}

// The controller is a member and is destroyed before the base class deletes the child widgets. A
// field that loses the focus during that deletion could otherwise run its handler on a controller
// already gone.
SpectrumWindow::~SpectrumWindow() {
    for (QComboBox* list : choiceLists_) {
        if (list != nullptr) list->disconnect(this);
    }
    for (QLineEdit* field : choiceFields_) {
        if (field != nullptr) field->disconnect(this);
    }
}

QWidget* SpectrumWindow::makeChoiceBox(std::size_t index) {
    const SpectrumChoice& choice = controller_.choices()[index];
    QWidget* box = nullptr;
    // The null entry goes in before the kind of box is known, and only a list replaces it, so a
    // number box leaves its place empty.
    choiceLists_.push_back(nullptr);
    if (choice.countStep > 0) {
        auto* number = new QSpinBox(this);
        // The items stand for evenly spaced numbers and must not be empty. With first 10, step 5
        // and four items the range is 10 to 25, and chosen item 2 shows as 20.
        number->setRange(choice.countFirst,
                         choice.countFirst + choice.countStep * int(choice.items.size() - 1));
        number->setSingleStep(choice.countStep);
        number->setValue(choice.countFirst + choice.countStep * choice.chosen);
        number->setSuffix(QStringLiteral(" ") + toQString(choice.countUnit));
        // Passes on the number itself, not an item index. Typing can give a number between two
        // steps, such as 12 in a range from 10 by 5.
        connect(number, &QSpinBox::valueChanged, this, [this, index](int value) {
            controller_.OnCount(index, value);
            canvas_->update();
        });
        box = number;
    } else {
        auto* list = new QComboBox(this);
        for (const std::string& item : choice.items) list->addItem(toQString(item));
        // Set before connecting, so the starting item is not reported as a choice.
        list->setCurrentIndex(choice.chosen);
        connect(list, &QComboBox::currentIndexChanged, this, [this, index](int item) {
            controller_.OnChoice(index, item);
            showSound();
        });
        choiceLists_.back() = list;
        box = list;
    }
    box->setObjectName(toQString(choice.name));
    return box;
}

QLineEdit* SpectrumWindow::makeChoiceField(std::size_t index) {
    const SpectrumChoice& choice = controller_.choices()[index];
    // A negative fieldItem marks a choice without a text field.
    if (choice.fieldItem < 0) return nullptr;
    auto* field = new QLineEdit(toQString(choice.fieldText), this);
    field->setObjectName(toQString(choice.fieldName));
    field->setFixedWidth(kChoiceFieldWidth);
    // Nothing is written back while the user types, so the cursor stays where it is.
    connect(field, &QLineEdit::textEdited, this, [this, index](const QString& text) {
        controller_.OnFieldEdit(index, text.toStdString());
    });
    connect(field, &QLineEdit::returnPressed, this, [this, index] {
        controller_.OnFieldEnter(index);
        showChoice(index);
        showSound();
    });
    // QLineEdit raises editingFinished for Enter as well as for lost focus, so after Enter
    // OnFieldLeave runs too, following OnFieldEnter.
    connect(field, &QLineEdit::editingFinished, this, [this, index] {
        controller_.OnFieldLeave(index);
        showChoice(index);
        showSound();
    });
    return field;
}

void SpectrumWindow::showChoice(std::size_t index) {
    const SpectrumChoice& choice = controller_.choices()[index];
    if (QComboBox* list = choiceLists_[index]; list != nullptr) {
        // Without the blocker the new index would go back to the controller as if the user had
        // chosen it. The field needs none, because setText does not raise textEdited.
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(choice.chosen);
    }
    if (QLineEdit* field = choiceFields_[index]; field != nullptr) {
        field->setText(toQString(choice.fieldText));
    }
}

void SpectrumWindow::showEvent(QShowEvent* event) {
    // OnShow comes before the timer starts and OnHide after it stops, so no timed refresh falls
    // outside the pair.
    controller_.OnShow();
    timer_->start(kRefreshMs);
    QWidget::showEvent(event);
}

void SpectrumWindow::hideEvent(QHideEvent* event) {
    timer_->stop();
    controller_.OnHide();
    QWidget::hideEvent(event);
}

void SpectrumWindow::refresh() {
    // The choices are rewritten only when the controller answers true. Doing it on every tick
    // would keep moving the cursor of a field being typed in.
    if (controller_.OnRefreshTimer()) {
        for (std::size_t i = 0; i < choiceLists_.size(); ++i) showChoice(i);
    }
    showSound();
}

void SpectrumWindow::showSound() {
    showText(conditionLabel_, controller_.condition());
    const std::vector<SpectrumText> figures = controller_.figures();
    // Labels were made once, one per figure, so the controller must keep offering the figures in
    // the same order and no more of them than at construction.
    for (std::size_t i = 0; i < figures.size(); ++i) showText(figureLabels_[i], figures[i]);
    // Only the texts are used here, so the height is 0; the meter works out its own picture at its
    // real height when it paints.
    const MeterPicture meter = meterPicture(controller_.readout(), 0);
    levelLabel_->setText(toQString(meter.levelText + "\n" + meter.peakHoldText));
    meter_->update();
    canvas_->update();
}

}  // namespace brimvale
