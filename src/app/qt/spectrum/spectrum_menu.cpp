#include "spectrum_menu.h"

#include <QAction>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "spectrum_window.h"

namespace brimvale {
namespace {

// Owned by the panel: opens the window, and closes it with the panel.
class SpectrumOpener : public QObject {
public:
    SpectrumOpener(QWidget& panel, AudioEngine& engine)
        : QObject(&panel), panel_(panel), engine_(engine) {
        panel.installEventFilter(this);
    }

    void open() {
        if (window_ == nullptr) {
            // A window of its own, a child of the panel only so that it goes with it.
            window_ = new SpectrumWindow(engine_, &panel_);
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
    AudioEngine& engine_;
    QPointer<SpectrumWindow> window_;
};

}  // namespace

QKeySequence spectrumShortcut() {
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key(kSpectrumWindowCommand.key));
}

void offerSpectrumWindow(QWidget& panel, AudioEngine& engine) {
    auto* opener = new SpectrumOpener(panel, engine);
    auto* action = new QAction(QString::fromUtf8(kSpectrumCommand), &panel);
    action->setObjectName(QStringLiteral("spectrumAction"));
    action->setShortcut(spectrumShortcut());
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, opener, [opener] { opener->open(); });
    panel.addAction(action);
    panel.setContextMenuPolicy(Qt::ActionsContextMenu);
}

}  // namespace brimvale
