#pragma once
// A vertical spinner without a buddy box or a range of its own: two arrow
// buttons that repeat while held. Every press reports its change, -1 for the
// up arrow and +1 for the down arrow; the receiver subtracts it, so the up
// arrow raises the value.

#include <QWidget>

class QToolButton;

namespace brimvale {

class UpDownControl : public QWidget {
    Q_OBJECT

public:
    static constexpr int kUpDelta = -1;
    static constexpr int kDownDelta = +1;

    explicit UpDownControl(QWidget* parent = nullptr);

    QToolButton* upArrow() const noexcept { return up_; }
    QToolButton* downArrow() const noexcept { return down_; }

signals:
    void deltaPos(int delta);

private:
    QToolButton* up_;
    QToolButton* down_;
};

}  // namespace brimvale
