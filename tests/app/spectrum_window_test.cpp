// The spectrum window in Qt, on the simulated sound card: the panel offers it
// from its context menu and its shortcut, it draws what it is fed, and it
// goes when the panel closes. With BRIMVALE_SPECTRUM_SCREENSHOT set to a file
// name, the window on hum, a second buzz and natural radio is saved there as
// a picture (the README's).

#include "spectrum_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <cmath>

#include "panel_fixture.h"
#include "spectrum_layout.h"
#include "spectrum_menu.h"
#include "test_signals.h"

namespace brimvale {
namespace {

// Drives the spectrum window through its panel while a simulated card supplies the sound. Each
// test opens the panel, opens the window by its command or its keys and finds it among the panel's
// children. It then plays sound, picks from the window's boxes or types in its field, and checks
// labels found by object name or pixels in a grab of the waterfall. The window's choices act on
// the engine, so the tests look at both sides: what the window shows and what the engine holds.
class SpectrumWindowTest : public PanelFixture {
protected:
    // Null when the panel has no such child. A window that is closed but not yet deleted is still
    // found, so deferred deletes are sent before looking for a new one.
    SpectrumWindow* openWindow() {
        const auto windows = panel->findChildren<SpectrumWindow*>();
        return windows.isEmpty() ? nullptr : windows.first();
    }

    QAction* spectrumCommand() const {
        for (QAction* action : panel->actions()) {
            if (action->text() == QString::fromUtf8(kSpectrumCommand)) return action;
        }
        return nullptr;
    }

    // Seconds of sound through the card, the window refreshing as it would.
    void play(SpectrumWindow& window, int seconds) {
        // Refreshes after blocks 4, 8, 12 and so on, so the window takes the sound in small steps.
        for (int i = 0; i < seconds * kBlocksPerSecond; ++i) {
            device.advance(1);
            if (i % 4 == 3) window.refresh();
        }
        // Takes in blocks left over after the last group of four, so that labels read next are up
        // to date.
        window.refresh();
    }

    static QString label(SpectrumWindow& window, const char* name) {
        return window.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }

    // Pixels of the waterfall that are neither black nor the window's background.
    static int colouredPixels(SpectrumWindow& window) {
        QWidget* canvas = window.findChild<QWidget*>(QStringLiteral("waterfall"));
        const QImage image = canvas->grab().toImage();
        const QRgb background = canvas->palette().window().color().rgb();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Bright enough, not background and not grey. qGray weighs red, green and blue 11,
                // 16 and 5 out of 32, so pure red gives 87 and passes, while pure blue gives 39
                // and does not. Light grey such as 200, 200, 200 fails because its red equals its
                // green.
                if (qGray(pixel) > 40 && pixel != background && qRed(pixel) != qGreen(pixel)) {
                    ++count;
                }
            }
        }
        return count;
    }
};

TEST_F(SpectrumWindowTest, OpensFromTheContextMenuAndDrawsTheSound) {
    // Twelve seconds, of which the two play calls below use ten, so the sound does not run out.
    const std::size_t count = 12 * kSampleRate;
    device.setCaptureSamples(
        test::mix(test::hum(count, 50.02, {{1, 3000.0}, {3, 1500.0}, {5, 600.0}}),
                  test::naturalRadio(count, 5, 9000.0)));
    openPanel();
    EXPECT_EQ(panel->contextMenuPolicy(), Qt::ActionsContextMenu);
    QAction* command = spectrumCommand();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->shortcut(), spectrumShortcut());
    command->trigger();
    SpectrumWindow* window = openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The wrong box for a hum at 50.02 Hz, ticked on purpose to bring up the hint checked below.
    clickModeBox(kIdHumNull60);

    play(*window, 6);
    EXPECT_GT(colouredPixels(*window), 1000);
    EXPECT_EQ(label(*window, "mainsLabel"), QStringLiteral("50.02 Hz"));
    EXPECT_EQ(label(*window, "hintLabel"),
              QStringLiteral("The hum here is 50 Hz, but the 60 Hz box is ticked: tick Hum null "
                             "(50Hz)."));
    clickModeBox(kIdHumNull50);
    play(*window, 4);
    EXPECT_EQ(label(*window, "hintLabel"), QString());
    EXPECT_TRUE(label(*window, "humRemovedLabel").startsWith(QStringLiteral("Hum removed: ")));
    EXPECT_EQ(label(*window, "guardLabel"),
              QStringLiteral("Guard: has not acted since the hum box was ticked"));

    // Closing the panel closes the window.
    QPointer<SpectrumWindow> watched = window;
    panel->reject();
    // A deferred delete waits for an event loop, and none is running at this point, so it is sent
    // by hand. The QPointer turns null once the window is destroyed.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(SpectrumWindowTest, OpensFromTheShortcutOnceAndChoosesTheCanceller) {
    openPanel();
    // Qt matches a window's shortcut while that window is active, so the panel is made active
    // before the keys are sent.
    QApplication::setActiveWindow(panel.get());
    QTest::keyClick(panel.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    SpectrumWindow* window = openWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(panel.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(panel->findChildren<SpectrumWindow*>().size(), 1);

    auto* canceller = window->findChild<QComboBox*>(QStringLiteral("cancellerChoice"));
    EXPECT_EQ(canceller->currentIndex(), 0) << "the standard canceller stays the default";
    canceller->setCurrentIndex(1);
    EXPECT_EQ(engine->cancellerChoice(), CancellerChoice::Tracking);
}

// A display's buzz under the mains hum and natural radio, found when chosen:
// the readout names it and its series is marked in its own colour.
TEST_F(SpectrumWindowTest, FindsTheSecondBuzzWhenChosenAndMarksItsSeries) {
    const std::size_t count = 24 * kSampleRate;
    std::vector<std::pair<int, double>> display;
    // Strength falls with the root of the harmonic number: 700 at h = 1, 350 at h = 4, about 111
    // at h = 40, which lies at 8660 Hz.
    for (int h = 1; h <= 40; ++h) display.emplace_back(h, 700.0 / std::sqrt(double(h)));
    device.setCaptureSamples(
        test::mix(test::mix(test::hum(count, 50.02, {{1, 3000.0}, {3, 1500.0}, {5, 600.0}}),
                            test::naturalRadio(count, 5, 9000.0)),
                  test::hum(count, 216.5, display)));
    openPanel();
    spectrumCommand()->trigger();
    SpectrumWindow* window = openWindow();
    ASSERT_NE(window, nullptr);
    window->resize(1100, 560);
    window->findChild<QComboBox*>(QStringLiteral("sourceChoice"))->setCurrentIndex(2);
    play(*window, 6);
    clickModeBox(kIdHumNull50);
    window->findChild<QComboBox*>(QStringLiteral("otherBuzzChoice"))
        ->setCurrentIndex(SpectrumController::kOtherBuzzFind);
    // No block is played between the choice and this refresh, so the search cannot have ended and
    // the label must still say it is looking.
    window->refresh();
    EXPECT_EQ(label(*window, "otherBuzzLabel"),
              QStringLiteral("Other buzz: looking for one in the input…"));
    play(*window, 14);

    EXPECT_NEAR(engine->otherBuzzChoice(), 216.5, 0.05);
    // The test has not touched the box since picking Find: it must move to At by itself when the
    // search ends.
    EXPECT_EQ(window->findChild<QComboBox*>(QStringLiteral("otherBuzzChoice"))->currentIndex(),
              SpectrumController::kOtherBuzzAt)
        << "the search's end is not shown";
    // An exact comparison: the field's text has to parse back to the very number the engine holds,
    // so rounding in the display alone would fail here.
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("otherBuzzField"))->text().toDouble(),
              engine->otherBuzzChoice());
    const QString readout = label(*window, "otherBuzzLabel");
    EXPECT_TRUE(readout.startsWith(QStringLiteral("Other buzz: 216.5")) &&
                readout.endsWith(QStringLiteral(" dB removed")))
        << readout.toStdString();
    const QImage image = window->findChild<QWidget*>(QStringLiteral("waterfall"))->grab().toImage();
    int marked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == kOtherBuzzMarkColour) ++marked;
        }
    }
    EXPECT_GT(marked, 40) << "the second series is not marked";

    // qgetenv gives an empty array for an unset name too, so either way no picture is written. A
    // save that fails fails the test.
    if (const QByteArray file = qgetenv("BRIMVALE_SPECTRUM_SCREENSHOT"); !file.isEmpty()) {
        EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(file)));
    }
}

// The second buzz at a frequency typed in the window's field: a wrong one is
// refused in the window, a right one chosen; closing the window leaves it
// running, and the window opened again shows it so.
TEST_F(SpectrumWindowTest, TakesTheSecondBuzzTypedAndShowsItAgainWhenOpenedAgain) {
    // Chosen in the engine before any window exists, so the window must take its state from the
    // engine on opening and not overwrite it.
    engine->chooseOtherBuzz(75.02);
    openPanel();
    spectrumCommand()->trigger();
    SpectrumWindow* window = openWindow();
    ASSERT_NE(window, nullptr);
    auto* box = window->findChild<QComboBox*>(QStringLiteral("otherBuzzChoice"));
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("otherBuzzField"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(box->currentIndex(), SpectrumController::kOtherBuzzAt);
    EXPECT_EQ(box->currentText(), QStringLiteral("At"));
    EXPECT_EQ(field->text(), QStringLiteral("75.02"));
    EXPECT_EQ(engine->otherBuzzChoice(), 75.02);

    QLabel* message = window->findChild<QLabel*>(QStringLiteral("otherBuzzFieldLabel"));
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->isVisible());
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("2000"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(engine->otherBuzzChoice(), 75.02);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(),
              QStringLiteral("Other buzz: \"2000\" is not from 20 to 1000 Hz; nothing changed"));

    box->setCurrentIndex(SpectrumController::kOtherBuzzOff);
    EXPECT_EQ(engine->otherBuzzChoice(), 0.0);
    EXPECT_FALSE(message->isVisible());
    field->selectAll();
    // A decimal comma and a unit are accepted, and the field is then rewritten in the plain form
    // 216.5.
    QTest::keyClicks(field, QStringLiteral("216,5 Hz"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(engine->otherBuzzChoice(), 216.5);
    EXPECT_EQ(box->currentIndex(), SpectrumController::kOtherBuzzAt) << "the box did not follow";
    EXPECT_EQ(field->text(), QStringLiteral("216.5"));

    QPointer<SpectrumWindow> watched = window;
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An ASSERT, because openWindow returns the first window it finds: an old one still alive
    // would be taken for the new one below.
    ASSERT_TRUE(watched.isNull());
    EXPECT_EQ(engine->otherBuzzChoice(), 216.5) << "closing the window switched it off";
    spectrumCommand()->trigger();
    window = openWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->findChild<QComboBox*>(QStringLiteral("otherBuzzChoice"))->currentIndex(),
              SpectrumController::kOtherBuzzAt);
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("otherBuzzField"))->text(),
              QStringLiteral("216.5"));
    EXPECT_EQ(engine->otherBuzzChoice(), 216.5);
}

TEST_F(SpectrumWindowTest, SaysSoWhenTheInputIsSilent) {
    openPanel();
    spectrumCommand()->trigger();
    SpectrumWindow* window = openWindow();
    play(*window, 2);
    EXPECT_EQ(label(*window, "conditionLabel"),
              QString::fromUtf8(conditionText(InputCondition::Silent)));
    EXPECT_EQ(label(*window, "mainsLabel"), QStringLiteral("No mains hum found in the input"));
}

}  // namespace
}  // namespace brimvale
