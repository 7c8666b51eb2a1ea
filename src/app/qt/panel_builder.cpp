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

QString captionOf(const ControlEntry& entry) {
    return QString::fromUtf8(entry.caption.data(), static_cast<qsizetype>(entry.caption.size()));
}

QWidget* createPushButton(const ControlEntry& entry, QWidget& panel) {
    auto* button = new QPushButton(captionOf(entry), &panel);
    // Every push button of a dialog presses on Enter while it has the focus;
    // otherwise Enter presses the default button.
    button->setAutoDefault(true);
    button->setDefault((entry.styles & kDefaultButton) != 0);
    return button;
}

QWidget* createEditBox(const ControlEntry& entry, QWidget& panel) {
    auto* box = new QLineEdit(captionOf(entry), &panel);
    if ((entry.styles & kReadOnly) != 0) {
        box->setReadOnly(true);
        // Read-only boxes sit on the dialog's own colour, so nobody mistakes
        // them for fields to type in.
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        box->setPalette(palette);
    }
    box->setFrame((entry.styles & kNoBorder) == 0);
    box->setAlignment(((entry.styles & kTextCentred) != 0 ? Qt::AlignHCenter : Qt::AlignLeft) |
                      Qt::AlignVCenter);
    return box;
}

QWidget* createCheckBox(const ControlEntry& entry, QWidget& panel) {
    // A QCheckBox toggles its own tick when clicked, as an automatic check box does.
    return new QCheckBox(captionOf(entry), &panel);
}

QWidget* createSlider(const ControlEntry& entry, QWidget& panel) {
    auto* slider = new QSlider(Qt::Horizontal, &panel);
    slider->setRange(kSliderMin, kSliderMax);
    if ((entry.styles & kNoTicks) != 0) slider->setTickPosition(QSlider::NoTicks);
    return slider;
}

QWidget* createLabel(const ControlEntry& entry, QWidget& panel) {
    auto* label = new QLabel(captionOf(entry), &panel);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Captions carry no mnemonics.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* createControl(const ControlEntry& entry, QWidget& panel) {
    switch (entry.kind) {
        case ControlKind::PushButton: return createPushButton(entry, panel);
        case ControlKind::EditBox: return createEditBox(entry, panel);
        case ControlKind::CheckBox: return createCheckBox(entry, panel);
        case ControlKind::Slider: return createSlider(entry, panel);
        case ControlKind::Label: return createLabel(entry, panel);
        case ControlKind::Spinner: return new UpDownControl(&panel);
    }
    return nullptr;
}

}  // namespace

ControlsById buildControls(std::span<const ControlEntry> layout, QWidget& panel,
                           const DialogBaseUnits& units) {
    ControlsById controls;
    for (const ControlEntry& entry : layout) {
        QWidget* control = createControl(entry, panel);
        control->setGeometry(units.toPixels(entry.x, entry.y, entry.width, entry.height));
        if ((entry.styles & kTabStop) == 0) {
            control->setFocusPolicy(Qt::NoFocus);
        } else {
            control->setFocusPolicy(Qt::StrongFocus);
        }
        // Hidden controls can be neither seen, clicked nor reached by the keyboard.
        control->setVisible(entry.shown);
        if (entry.id != kIdLabel) controls.insert(entry.id, control);
    }
    return controls;
}

}  // namespace brimvale
