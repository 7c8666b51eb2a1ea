// The panel as it stands after start-up: with working devices, and after each
// way in which starting the streams can fail.

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QScreen>
#include <string>
#include <vector>

#include "panel_fixture.h"

namespace brimvale {
namespace {

// Opens the real panel on the simulated sound card and checks the window, its controls and the
// engine behind them right after start-up. The fixture opens nothing by itself, so a test calls
// openPanel() before it touches a control. The failure cases arm the device before that call,
// because opening the panel is what starts the streams. Sound moves just when a test calls
// device.advance(), so the block counts expected here are exact.
constexpr int kModeBoxes[] = {kIdStraightThru, kIdDoubleFrequency, kIdHalfFrequency, kIdHumNull60,
                              kIdHumNull50};

using PanelStartup = PanelFixture;

TEST_F(PanelStartup, StreamsAndGreetsWithDefaults) {
    openPanel();

    EXPECT_TRUE(box(kIdStraightThru)->isChecked());
    for (const int id : {kIdDoubleFrequency, kIdHalfFrequency, kIdHumNull60, kIdHumNull50}) {
        EXPECT_FALSE(box(id)->isChecked()) << id;
    }
    EXPECT_EQ(engine->mode(), ProcessingMode::StraightThru);
    EXPECT_EQ(control<QSlider>(kIdFeedbackSlider)->value(), 50);
    EXPECT_EQ(control<QSlider>(kIdVolumeSlider)->value(), 0);
    EXPECT_EQ(engine->sliders().feedbackPosition(), 50);
    EXPECT_EQ(engine->sliders().volumePosition(), 0);
    EXPECT_EQ(text(kIdStatusLine), "Brimvale lives!");
    EXPECT_EQ(text(kIdFileNameBox), "VLF001.WAV");
    EXPECT_EQ(text(kIdLengthBox), "10 sec");
    // QWidget::focusWidget() gives the child that holds the focus within this window even when the
    // window is not active, so no activation is needed here.
    EXPECT_EQ(panel->focusWidget(), control<QPushButton>(kIdQuit));

    EXPECT_TRUE(device.playbackOpen());
    EXPECT_TRUE(device.captureOpen());
    EXPECT_FALSE(device.playbackPaused());
    EXPECT_TRUE(device.captureStarted());
    // The gain table is filled before the first block: +30 dB at the top.
    EXPECT_NEAR(engine->gains()[100], 31.622776f, 1e-4f);

    // Blocks flow: each tick of the clock is one block event.
    device.advance(5);
    // Exactly 5, so no block was counted before the clock first moved.
    EXPECT_EQ(engine->pump().filledCount(), 5);
}

TEST_F(PanelStartup, SlidersRunFromZeroToHundredWithoutTicksAndMirrorEveryMove) {
    openPanel();
    auto* feedback = control<QSlider>(kIdFeedbackSlider);
    auto* volume = control<QSlider>(kIdVolumeSlider);
    for (QSlider* slider : {feedback, volume}) {
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), 100);
        EXPECT_EQ(slider->orientation(), Qt::Horizontal);
        EXPECT_EQ(slider->tickPosition(), QSlider::NoTicks);
    }
    // The user moves them with the keyboard to both ends.
    feedback->setFocus();
    // End and Home jump to the limits of the range and Left goes down one single step. Feedback
    // runs 50, 100, 0 and volume 0, 100, 99, and the engine must hold each new position as soon as
    // the key event returns.
    QTest::keyClick(feedback, Qt::Key_End);
    EXPECT_EQ(engine->sliders().feedbackPosition(), 100);
    QTest::keyClick(feedback, Qt::Key_Home);
    EXPECT_EQ(engine->sliders().feedbackPosition(), 0);
    volume->setFocus();
    QTest::keyClick(volume, Qt::Key_End);
    EXPECT_EQ(engine->sliders().volumePosition(), 100);
    QTest::keyClick(volume, Qt::Key_Left);
    EXPECT_EQ(engine->sliders().volumePosition(), 99);
}

TEST_F(PanelStartup, WindowIsBuiltFromLayoutInDialogUnits) {
    openPanel();
    // The font: the classic dialog font where installed, else the platform's sans-serif, 8 points.
    const QFont font = panel->font();
    EXPECT_EQ(font.pointSize(), 8);
    if (QFontDatabase::families().contains("MS Sans Serif")) {
        EXPECT_EQ(font.family(), "MS Sans Serif");
    } else {
        EXPECT_EQ(font.styleHint(), QFont::SansSerif);
    }

    // Base units measured here from the font the panel uses.
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Average letter width rounded to nearest: a sum of 310 over the 52 letters gives (310 + 26) /
    // 52 = 6 in integer division.
    const int baseX = (letters + 26) / 52;
    const int baseY = metrics.height();
    // A horizontal dialog unit is a quarter of baseX and a vertical one an eighth of baseY, and
    // the added 2 and 4 round to nearest. With baseX 6 and baseY 13 the window's 259 x 158 units
    // become 1556 / 4 = 389 by 2058 / 8 = 257 pixels.
    const auto px = [&](int dlu) { return (dlu * baseX + 2) / 4; };
    const auto py = [&](int dlu) { return (dlu * baseY + 4) / 8; };

    EXPECT_EQ(panel->size(), QSize(px(259), py(158)));
    EXPECT_EQ(panel->minimumSize(), panel->maximumSize());  // not resizable

    // Every control of the layout is where its dialog units put it.
    const QList<QWidget*> children = panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 20);
    for (int i = 0; i < 20; ++i) {
        const ControlEntry& entry = kPanelLayout[static_cast<std::size_t>(i)];
        SCOPED_TRACE(std::string(entry.caption) + " #" + std::to_string(i + 1));
        EXPECT_EQ(children[i]->geometry(),
                  QRect(px(entry.x), py(entry.y), px(entry.width), py(entry.height)));
        // isVisible() is true only once the window itself is shown, so this comparison depends on
        // openPanel() having run.
        EXPECT_EQ(children[i]->isVisible(), entry.shown);
    }
    // Quit at 193, 13, 50 x 14 and the status box at 56, 16, 132 x 15.
    EXPECT_EQ(control<QPushButton>(kIdQuit)->geometry(), QRect(px(193), py(13), px(50), py(14)));
    EXPECT_EQ(control<QLineEdit>(kIdStatusLine)->geometry(),
              QRect(px(56), py(16), px(132), py(15)));
}

TEST_F(PanelStartup, WindowHasFixedFrameCaptionAndIconAndIsCentred) {
    openPanel();
    EXPECT_EQ(panel->windowTitle(), "Brimvale");
    const Qt::WindowFlags flags = panel->windowFlags();
    // The mask isolates the window type from the hint bits. A QDialog is a Qt::Dialog unless told
    // otherwise, so the panel has to set the type itself.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);  // its own taskbar entry
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);

    const QList<QSize> sizes = panel->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));

    const QRect area = panel->screen()->availableGeometry();
    const QPoint offset = panel->frameGeometry().center() - area.center();
    // Integer centres can be one pixel off on each axis, which makes a Manhattan length of 2 the
    // most that rounding explains.
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
}

TEST_F(PanelStartup, ControlsHaveTheirKindsAndStyles) {
    openPanel();
    auto* quit = control<QPushButton>(kIdQuit);
    auto* save = control<QPushButton>(kIdSave);
    EXPECT_EQ(quit->text(), "Quit");
    // The default button is the one Enter presses in a dialog, so Enter quits and does not save.
    EXPECT_TRUE(quit->isDefault());
    EXPECT_EQ(save->text(), "Save");
    EXPECT_FALSE(save->isDefault());

    auto* status = control<QLineEdit>(kIdStatusLine);
    EXPECT_TRUE(status->isReadOnly());
    EXPECT_FALSE(status->hasFrame());
    EXPECT_TRUE(status->alignment() & Qt::AlignHCenter);
    for (const int id : {kIdFileNameBox, kIdLengthBox}) {
        auto* box = control<QLineEdit>(id);
        EXPECT_TRUE(box->isReadOnly()) << id;
        EXPECT_TRUE(box->hasFrame()) << id;
        EXPECT_TRUE(box->alignment() & Qt::AlignLeft) << id;
    }
    // Read-only means the user's typing changes nothing.
    status->setFocus();
    QTest::keyClicks(status, "x");
    EXPECT_EQ(status->text(), "Brimvale lives!");

    const char* captions[] = {"Straight thru", "2 F (Squeeky)", "F / 2 (Gruff)", "Hum null (60Hz)",
                              "Hum null (50Hz)"};
    // The captions pair with kModeBoxes by position, so both arrays must keep the same order.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(box(kModeBoxes[i])->text(), captions[i]);
    // These two boxes exist with id and caption but are hidden, which is why the fixture's
    // clickModeBox() has a separate path for them.
    EXPECT_FALSE(box(kIdDoubleFrequency)->isVisible());
    EXPECT_FALSE(box(kIdHalfFrequency)->isVisible());
}

TEST_F(PanelStartup, TabVisitsShownTabStopsInLayoutOrder) {
    openPanel();
    // QApplication::focusWidget() is null while no window of the program is active, so the window
    // must be active before the Tab keys are sent.
    QApplication::setActiveWindow(panel.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    // The focus starts on Quit, the last entry, so the first Tab wraps round to the status line.
    // Ten Tabs make one full circle back to Quit, and the spinner checks below rely on the focus
    // being there.
    const std::vector<int> order{kIdStatusLine,   kIdHumNull60,   kIdHumNull50, kIdFeedbackSlider,
                                 kIdStraightThru, kIdFileNameBox, kIdLengthBox, kIdSave,
                                 kIdVolumeSlider, kIdQuit};
    ASSERT_EQ(QApplication::focusWidget(), panel->control(kIdQuit));
    for (const int id : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), panel->control(id)) << "expected " << id;
    }
    // Pressing a spinner's arrows leaves the focus where it was.
    for (const int id : {kIdFileNumberSpinner, kIdLengthSpinner}) {
        auto* spinner = control<UpDownControl>(id);
        QTest::mouseClick(spinner->upArrow(), Qt::LeftButton);
        QTest::mouseClick(spinner->downArrow(), Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), panel->control(kIdQuit)) << id;
    }
    // The hidden boxes cannot take it at all.
    for (const int id : {kIdDoubleFrequency, kIdHalfFrequency}) {
        panel->control(id)->setFocus();
        EXPECT_NE(QApplication::focusWidget(), panel->control(id)) << id;
    }
}

TEST_F(PanelStartup, F1DoesNothing) {
    openPanel();
    QTest::keyClick(panel.get(), Qt::Key_F1);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(device.playbackOpen());
    EXPECT_EQ(text(kIdStatusLine), "Brimvale lives!");
}

// Each step of starting the streams that can fail, and the text it shows.
struct StartFailure {
    SimulatedDevice::Operation operation;
    // How many calls of the operation go through before the one that fails: 0 fails the first
    // call, 1 the second.
    int skipCalls;
    const char* text;
    // GoogleTest finds this friend through the argument's type and uses it to name the parameter
    // in its output; otherwise it would print the struct's raw bytes.
    friend void PrintTo(const StartFailure& failure, std::ostream* out) { *out << failure.text; }
};

// PanelFixture already derives from ::testing::Test, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PanelStartFailure : public PanelFixture,
                          public ::testing::WithParamInterface<StartFailure> {};

TEST_P(PanelStartFailure, ShowsItsTextLeavesBoxesEmptyAndStillWorks) {
    const StartFailure& failure = GetParam();
    // Must come before openPanel(), as the calls that are to fail are made while the panel opens.
    device.failNext(failure.operation, StreamResult::DeviceError, failure.skipCalls);
    openPanel();

    EXPECT_EQ(text(kIdStatusLine), failure.text);
    // The default file name and length appear only after a successful start, so empty boxes go
    // with the error text.
    EXPECT_EQ(text(kIdFileNameBox), "");
    EXPECT_EQ(text(kIdLengthBox), "");
    // Both devices must end up closed whichever step failed, so a failure on the capture side also
    // has to close the playback device opened for the same start.
    EXPECT_FALSE(device.playbackOpen());
    EXPECT_FALSE(device.captureOpen());
    EXPECT_EQ(panel->focusWidget(), control<QPushButton>(kIdQuit));

    // Silent, but the controls answer.
    clickBox(box(kIdHumNull60));
    EXPECT_TRUE(box(kIdHumNull60)->isChecked());
    EXPECT_FALSE(box(kIdStraightThru)->isChecked());
    EXPECT_EQ(engine->mode(), ProcessingMode::HumNull60);
    device.advance(3);
    // The clock ticks three times, yet with the streams closed no block event may reach the pump.
    EXPECT_EQ(engine->pump().filledCount(), 0);

    QTest::mouseClick(control<QPushButton>(kIdQuit), Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    // Quit hides the dialog but does not destroy it; the object lives until TearDown(), so its
    // result can still be read.
    EXPECT_EQ(panel->result(), QDialog::Accepted);
}

using Op = SimulatedDevice::Operation;
// The rows that skip one call fail with one buffer or header already accepted, so they cover
// undoing a start that is half done.
INSTANTIATE_TEST_SUITE_P(
    EachStep, PanelStartFailure,
    ::testing::Values(StartFailure{Op::OpenPlayback, 0, "Can't open wave out device!"},
                      StartFailure{Op::OpenCapture, 0, "Can't open wave in device!"},
                      StartFailure{Op::PreparePlaybackHeader, 0, "Can't prepare wave out header!"},
                      StartFailure{Op::WritePlayback, 1, "Can't write to wave out device!"},
                      StartFailure{Op::PrepareCaptureHeader, 1, "Can't prepare wave in header!"},
                      StartFailure{Op::AddCaptureBuffer, 1, "Can't read from wave in device!"}));

}  // namespace
}  // namespace brimvale
