/*
 * Adds an action to a panel and ties it to a helper that makes the window when first triggered,
 * brings it forward on later triggers and closes it when the panel hides. Action and helper are
 * children of the panel, so they are destroyed with it.
 */
#include "window_offer.h"

#include <QAction>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <utility>

namespace brimvale {
namespace {

// Owned by the panel: opens the window, and closes it with the panel.
class WindowOpener : public QObject {
public:
    WindowOpener(QWidget& panel, WindowMaker makeWindow)
        : QObject(&panel), panel_(panel), makeWindow_(std::move(makeWindow)) {
        panel.installEventFilter(this);
    }

    void open() {
        // Closing deletes the window, which sets the QPointer back to null; the next call then
        // makes a new one.
        if (window_ == nullptr) {
            window_ = makeWindow_(panel_);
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
        // The hide event is only observed and goes on to the panel as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& panel_;
    WindowMaker makeWindow_;
    QPointer<QWidget> window_;
};

}  // namespace

QKeySequence windowShortcut(const WindowCommand& command) {
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key(command.key));
}

void offerWindow(QWidget& panel, const WindowCommand& command, const QString& objectName,
                 WindowMaker makeWindow) {
    auto* opener = new WindowOpener(panel, std::move(makeWindow));
    auto* action =
        new QAction(QString::fromUtf8(command.text.data(), qsizetype(command.text.size())), &panel);
    action->setObjectName(objectName);
    action->setShortcut(windowShortcut(command));
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, opener, [opener] { opener->open(); });
    panel.addAction(action);
    // This policy makes Qt build the context menu from the panel's actions, so the added action
    // appears there.
    panel.setContextMenuPolicy(Qt::ActionsContextMenu);
}

}  // namespace brimvale
