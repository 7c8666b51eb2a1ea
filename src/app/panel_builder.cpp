#include "panel_builder.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSlider>

#include "dsp/live_settings.h"
#include "up_down_control.h"

namespace brimvale {
namespace {

QString captionOf(const ControlSpec& spec) {
    return QString::fromUtf8(spec.caption.data(), static_cast<qsizetype>(spec.caption.size()));
}

QWidget* createPushButton(const ControlSpec& spec, QWidget& panel) {
    auto* button = new QPushButton(captionOf(spec), &panel);
    // Every push button of a dialog presses on Enter while it has the focus;
    // otherwise Enter presses the default button.
    button->setAutoDefault(true);
    button->setDefault((spec.styles & kDefaultButton) != 0);
    return button;
}

QWidget* createEditBox(const ControlSpec& spec, QWidget& panel) {
    auto* box = new QLineEdit(captionOf(spec), &panel);
    if ((spec.styles & kReadOnly) != 0) {
        box->setReadOnly(true);
        // Read-only boxes sit on the dialog's own colour, so nobody mistakes
        // them for fields to type in.
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        box->setPalette(palette);
    }
    box->setFrame((spec.styles & kNoBorder) == 0);
    box->setAlignment(((spec.styles & kTextCentred) != 0 ? Qt::AlignHCenter : Qt::AlignLeft) |
                      Qt::AlignVCenter);
    return box;
}

QWidget* createCheckBox(const ControlSpec& spec, QWidget& panel) {
    // A QCheckBox toggles its own tick when clicked, as an automatic check box does.
    return new QCheckBox(captionOf(spec), &panel);
}

QWidget* createSlider(const ControlSpec& spec, QWidget& panel) {
    auto* slider = new QSlider(Qt::Horizontal, &panel);
    slider->setRange(kSliderMin, kSliderMax);
    if ((spec.styles & kNoTicks) != 0) slider->setTickPosition(QSlider::NoTicks);
    return slider;
}

QWidget* createLabel(const ControlSpec& spec, QWidget& panel) {
    auto* label = new QLabel(captionOf(spec), &panel);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Captions carry no mnemonics.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* createControl(const ControlSpec& spec, QWidget& panel) {
    switch (spec.kind) {
        case ControlKind::PushButton: return createPushButton(spec, panel);
        case ControlKind::EditBox: return createEditBox(spec, panel);
        case ControlKind::CheckBox: return createCheckBox(spec, panel);
        case ControlKind::Slider: return createSlider(spec, panel);
        case ControlKind::Label: return createLabel(spec, panel);
        case ControlKind::Spinner: return new UpDownControl(&panel);
    }
    return nullptr;
}

}  // namespace

ControlsById buildControls(std::span<const ControlSpec> layout, QWidget& panel,
                           const DialogBaseUnits& units) {
    ControlsById controls;
    for (const ControlSpec& spec : layout) {
        QWidget* control = createControl(spec, panel);
        control->setGeometry(units.toPixels(spec.x, spec.y, spec.width, spec.height));
        if ((spec.styles & kTabStop) == 0) {
            control->setFocusPolicy(Qt::NoFocus);
        } else {
            control->setFocusPolicy(Qt::StrongFocus);
        }
        // Hidden controls can be neither seen, clicked nor reached by the keyboard.
        control->setVisible(spec.shown);
        if (spec.id != kIdLabel) controls.insert(spec.id, control);
    }
    return controls;
}

}  // namespace brimvale
