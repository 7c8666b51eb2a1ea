#include "record_menu.h"

#include <QAction>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "program_recorder.h"
#include "record_window.h"

namespace brimvale {
namespace {

// Owned by the panel: keeps the recorder, opens the window, closes it with the panel.
class RecordOpener : public QObject {
public:
    RecordOpener(QWidget& panel, AudioEngine& engine)
        : QObject(&panel), panel_(panel), recorder_(engine) {
        panel.installEventFilter(this);
    }

    void open() {
        if (window_ == nullptr) {
            // A window of its own, a child of the panel only so that it goes with it.
            window_ = new RecordWindow(recorder_, &panel_);
            window_->setAttribute(Qt::WA_DeleteOnClose);
        }
        window_->show();
        window_->raise();
        window_->activateWindow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &panel_ && event->type() == QEvent::Hide && window_ != nullptr) {
            window_->close();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& panel_;
    // Destroyed after the panel's own parts, when its streams have stopped:
    // the last file holds every block played.
    ProgramRecorder recorder_;
    QPointer<RecordWindow> window_;
};

}  // namespace

QKeySequence recordShortcut() {
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key(kRecordWindowCommand.key));
}

void offerRecordWindow(QWidget& panel, AudioEngine& engine) {
    auto* opener = new RecordOpener(panel, engine);
    auto* action = new QAction(QString::fromUtf8(kRecordCommand), &panel);
    action->setObjectName(QStringLiteral("recordAction"));
    action->setShortcut(recordShortcut());
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, opener, [opener] { opener->open(); });
    panel.addAction(action);
    panel.setContextMenuPolicy(Qt::ActionsContextMenu);
}

}  // namespace brimvale
