/*
 * Stacks two arrow buttons without a gap and turns each click, auto-repeated ones included, into
 * one deltaPos signal with a fixed step. No value is held here.
 */
#include "up_down_control.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace brimvale {
namespace {

QToolButton* makeArrow(Qt::ArrowType arrow, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    // The spinner is no tab stop; clicking it leaves the focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    // With their size hints ignored, the arrows split whatever height the layout gives them, so
    // the owner decides how small the control gets.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return button;
}

}  // namespace

UpDownControl::UpDownControl(QWidget* parent)
    : QWidget(parent), up_(makeArrow(Qt::UpArrow, this)), down_(makeArrow(Qt::DownArrow, this)) {
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up_);
    layout->addWidget(down_);
    connect(up_, &QToolButton::clicked, this, [this] { emit deltaPos(kUpDelta); });
    connect(down_, &QToolButton::clicked, this, [this] { emit deltaPos(kDownDelta); });
}

}  // namespace brimvale
