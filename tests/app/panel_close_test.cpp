// Every way of closing the panel runs Quit: the streams stop before the
// window goes, and no block event runs afterwards.

#include <QApplication>
#include <QCloseEvent>
#include <QWindow>
#include <functional>

#include "panel_fixture.h"

namespace brimvale {
namespace {

// Notes whether the streams were still open when the panel was hidden.
class HideWatcher : public QObject {
public:
    // The device is held by reference, so it must outlive the watcher. In these tests it is a
    // fixture member and the watcher a local of the test body, which goes first.
    explicit HideWatcher(const SimulatedDevice& device) : device_(device) {}
    bool hidden = false;
    bool streamsOpenAtHide = false;

protected:
    // A filter sees the event before the panel handles it, so the stream state is read at the
    // moment of hiding. The hidden flag keeps the first reading, and a second Hide can't overwrite
    // it. The base class returns false, which lets the event go on to the panel.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && !hidden) {
            hidden = true;
            streamsOpenAtHide = device_.playbackOpen() || device_.captureOpen();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const SimulatedDevice& device_;
};

// One row of the parameterised test. The name becomes the test's suffix, so it may hold letters,
// digits and underscores but must not repeat, and PrintTo makes a failure show it instead of raw
// bytes.
struct ClosePath {
    const char* name;
    std::function<void(BrimvaleDlg&)> close;
    friend void PrintTo(const ClosePath& path, std::ostream* out) { *out << path.name; }
};

// Focus is set first because Enter acts on the focused button if there is one. The key goes to the
// control itself, and reaches the dialog only if the control leaves it unhandled.
void pressOn(BrimvaleDlg& panel, int id, Qt::Key key) {
    QWidget* target = panel.control(id);
    target->setFocus();
    QTest::keyClick(target, key);
}

class PanelClose : public PanelFixture, public ::testing::WithParamInterface<ClosePath> {};

TEST_P(PanelClose, StopsTheStreamsFirstThenEnds) {
    openPanel();
    // Qt hands keyboard focus to a widget only in the active window, so the rows that use pressOn
    // depend on this.
    QApplication::setActiveWindow(panel.get());
    device.advance(3);
    HideWatcher watcher(device);
    panel->installEventFilter(&watcher);

    GetParam().close(*panel);

    EXPECT_TRUE(watcher.hidden);
    EXPECT_FALSE(watcher.streamsOpenAtHide);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(device.playbackOpen());
    EXPECT_FALSE(device.captureOpen());

    // Both counts are taken after closing. Three more blocks of device time must leave them as
    // they are, which shows that no block event still runs behind the closed panel.
    const std::uint64_t handled = device.blockEventsHandled();
    const int written = engine->pump().writeIndex();
    device.advance(3);
    EXPECT_EQ(device.blockEventsHandled(), handled);
    EXPECT_EQ(engine->pump().writeIndex(), written);
}

INSTANTIATE_TEST_SUITE_P(
    EveryPath, PanelClose,
    ::testing::Values(
        ClosePath{"QuitButton",
                  [](BrimvaleDlg& p) { QTest::mouseClick(p.control(kIdQuit), Qt::LeftButton); }},
        ClosePath{"SpaceOnQuit", [](BrimvaleDlg& p) { pressOn(p, kIdQuit, Qt::Key_Space); }},
        ClosePath{"EnterOnQuit", [](BrimvaleDlg& p) { pressOn(p, kIdQuit, Qt::Key_Return); }},
        ClosePath{"EnterOnStatusLine",
                  [](BrimvaleDlg& p) { pressOn(p, kIdStatusLine, Qt::Key_Return); }},
        ClosePath{"KeypadEnterOnCheckBox",
                  [](BrimvaleDlg& p) { pressOn(p, kIdHumNull60, Qt::Key_Enter); }},
        ClosePath{"EnterOnSlider",
                  [](BrimvaleDlg& p) { pressOn(p, kIdVolumeSlider, Qt::Key_Return); }},
        ClosePath{"Escape", [](BrimvaleDlg& p) { pressOn(p, kIdFeedbackSlider, Qt::Key_Escape); }},
        ClosePath{"CloseBox", [](BrimvaleDlg& p) { p.close(); }},
        // What the window manager sends for the close box, Alt+F4 and the system menu's Close.
        ClosePath{"WindowSystemClose",
                  [](BrimvaleDlg& p) {
                      QCloseEvent event;
                      QApplication::sendEvent(p.windowHandle(), &event);
                  }}),
    [](const ::testing::TestParamInfo<ClosePath>& path) { return std::string(path.param.name); });

// A plain TEST_F on the parameterised fixture: it runs once, and has no row to ask GetParam for.
TEST_F(PanelClose, EnterOnSavePressesSaveAndKeepsRunning) {
    openPanel();
    pressOn(*panel, kIdSave, Qt::Key_Return);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(device.playbackOpen());
    // With the focus gone from Save, Enter quits again.
    pressOn(*panel, kIdHumNull50, Qt::Key_Return);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(device.playbackOpen());
}

TEST_F(PanelClose, QuitAfterAFailedStartEndsNormally) {
    // Armed before openPanel, because start-up is what opens the streams.
    device.failNext(SimulatedDevice::Operation::OpenPlayback, StreamResult::NoDevice);
    openPanel();
    ASSERT_EQ(text(kIdStatusLine), "Can't open wave out device!");
    QTest::keyClick(panel.get(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
}

}  // namespace
}  // namespace brimvale
