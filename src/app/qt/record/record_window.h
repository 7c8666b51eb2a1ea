#pragma once
// The Record window in Qt: the folder, a box per choice, Start and Stop, and
// a label per line of what the recorder is doing, built from what the record
// controller offers. Once a second the controller reads the recorder's state
// and the window shows what it answers; neither waits on the disk.

#include <QWidget>
#include <vector>

#include "record_controller.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace brimvale {

class RecordWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRefreshMs = RecordController::kRefreshMs;

    // The recorder must outlive the window.
    explicit RecordWindow(ProgramRecorder& recorder, QWidget* parent = nullptr);

    // One refresh: what the timer runs.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void browse();
    void showState();

    RecordController controller_;
    QLineEdit* folder_ = nullptr;
    QPushButton* browse_ = nullptr;
    std::vector<QComboBox*> choiceBoxes_;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    std::vector<QLabel*> captions_;
    std::vector<QLabel*> texts_;
    QTimer* timer_ = nullptr;
};

}  // namespace brimvale
