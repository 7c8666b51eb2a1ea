// The Record window in Qt, on the simulated sound card: the panel offers it
// beside the spectrum window, Start records a file into the chosen folder
// while the sound plays, closing the window leaves the recording going, and
// Stop closes the file; a folder taken away shows as a pause. With
// BRIMVALE_RECORD_SCREENSHOT (and BRIMVALE_RECORD_PAUSED_SCREENSHOT) set to a
// file name, the window while recording (and paused) is saved there.

#include "record_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <filesystem>

#include "panel_fixture.h"
#include "record_menu.h"
#include "scratch_directory.h"
#include "spectrum_menu.h"

namespace brimvale {
namespace {

// Works the Record window through its own widgets, found by object name, while the simulated card
// supplies the sound. Each test opens the panel first, then the window by menu action or shortcut;
// where a recording starts, sound is played until a label shows the text waited for. The recording
// outlives the window, so one test closes the window and finds a new one before pressing Stop.
// Deferred deletions are sent by hand wherever a closed window must really be gone.
class RecordWindowTest : public PanelFixture {
protected:
    // Takes the first RecordWindow among the panel's children, or null. A closed window still
    // waiting for its deletion would count too, so deferred deletions are sent before a reopened
    // one is looked for.
    RecordWindow* openWindow() {
        const auto windows = panel->findChildren<RecordWindow*>();
        return windows.isEmpty() ? nullptr : windows.first();
    }

    // The panel's context menu, in order.
    QStringList commands() const {
        QStringList texts;
        for (QAction* action : panel->actions()) texts << action->text();
        return texts;
    }

    QAction* recordCommand() const {
        for (QAction* action : panel->actions()) {
            if (action->text() == QString::fromUtf8(kRecordCommand)) return action;
        }
        return nullptr;
    }

    template <typename Widget>
    static Widget* part(RecordWindow& window, const char* name) {
        // Both the widget's type and its object name must match; a miss is reported with the name.
        auto* found = window.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static QString label(RecordWindow& window, const char* name) {
        return part<QLabel>(window, name)->text();
    }

    // Plays seconds of sound, then refreshes the window until the label
    // shows what is looked for (the writer thread takes its time).
    bool playUntil(RecordWindow& window, int seconds, const char* name, const QString& wanted) {
        // All the sound is played here at once, so waiting longer in the loop adds none. Calls add
        // up: 3 s and then 9 s make a recording of 12 s.
        device.advance(seconds * kBlocksPerSecond);
        for (int i = 0; i < 1500; ++i) {  // 30 s at most, for a sanitizer
            window.refresh();
            if (label(window, name).contains(wanted)) return true;
            // qWait runs the event loop, so the window's queued work goes on between two looks at
            // the label.
            QTest::qWait(20);
        }
        return false;
    }

    test::ScratchDirectory scratch;
};

TEST_F(RecordWindowTest, StartRecordsIntoTheChosenFolderAndStopClosesTheFile) {
    // The input is a ramp that starts over and is never zero: index 0 gives 1, index 1200 gives
    // 1201 and index 1201 gives 1 again.
    device.setCaptureSource([](std::uint64_t index) { return Sample(1 + index % 1201); });
    openPanel();
    const QStringList menu = commands();
    // A missing Record command gives index -1, which cannot equal the right side, at least 0, so
    // the test stops here before recordCommand() could hand back null.
    ASSERT_EQ(menu.indexOf(QString::fromUtf8(kRecordCommand)),
              menu.indexOf(QString::fromUtf8(kSpectrumCommand)) + 1)
        << "Record… comes right after Spectrum…";
    EXPECT_EQ(recordCommand()->shortcut(), recordShortcut());
    recordCommand()->trigger();
    RecordWindow* window = openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(label(*window, "stateLabel"), QStringLiteral("Not recording"));
    EXPECT_FALSE(part<QPushButton>(*window, "stopButton")->isEnabled());
    EXPECT_EQ(part<QComboBox>(*window, "minutesChoice")->currentText(),
              QStringLiteral("60 minutes"));

    const std::filesystem::path folder = scratch.path() / "night";
    auto* field = part<QLineEdit>(*window, "folderField");
    // Selected first, so that the typed path replaces what the field holds instead of being added
    // to it.
    field->selectAll();
    QTest::keyClicks(field, QString::fromStdString(folder.string()));
    part<QComboBox>(*window, "channelsChoice")->setCurrentIndex(1);
    QTest::mouseClick(part<QPushButton>(*window, "startButton"), Qt::LeftButton);
    EXPECT_EQ(label(*window, "messageLabel"), QString());
    EXPECT_FALSE(part<QPushButton>(*window, "startButton")->isEnabled());
    EXPECT_FALSE(part<QComboBox>(*window, "formatChoice")->isEnabled());
    EXPECT_FALSE(field->isEnabled());
    // The comma before the figure pins it: "Z.flac, 13 s" would not match.
    ASSERT_TRUE(playUntil(*window, 3, "fileLabel", QStringLiteral("Z.flac, 3 s so far")))
        << label(*window, "fileLabel").toStdString();
    EXPECT_TRUE(label(*window, "stateLabel").startsWith(QStringLiteral("Recording")));
    EXPECT_TRUE(label(*window, "spaceLabel").contains(QStringLiteral(" hours at ")));

    if (const QByteArray file = qgetenv("BRIMVALE_RECORD_SCREENSHOT"); !file.isEmpty()) {
        ASSERT_TRUE(playUntil(*window, 9, "spaceLabel", QStringLiteral("this rate")));
        EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(file)));
    }

    // Closing the window leaves the recording going; opened again, it shows it.
    window->close();
    // A window that deletes itself on closing does so by a posted event. Sending it now makes
    // openWindow() find the new window and not the closed one.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    recordCommand()->trigger();
    window = openWindow();
    ASSERT_NE(window, nullptr);
    // The test tells the new window nothing, so the folder, the channels and the enabled Stop must
    // come from what outlived the old one.
    EXPECT_TRUE(part<QPushButton>(*window, "stopButton")->isEnabled());
    EXPECT_EQ(part<QLineEdit>(*window, "folderField")->text().toStdString(), folder.string());
    EXPECT_EQ(part<QComboBox>(*window, "channelsChoice")->currentIndex(), 1);

    QTest::mouseClick(part<QPushButton>(*window, "stopButton"), Qt::LeftButton);
    EXPECT_EQ(label(*window, "stateLabel"), QStringLiteral("Not recording"));
    EXPECT_TRUE(part<QPushButton>(*window, "startButton")->isEnabled());
    int recordings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".flac") continue;
        ++recordings;
        EXPECT_GT(entry.file_size(), 1000u) << entry.path();
    }
    // Exactly one file: closing and reopening the window must not split the recording or start a
    // second one.
    EXPECT_EQ(recordings, 1);

    // Closing the panel closes the window.
    QPointer<RecordWindow> watched = window;
    panel->reject();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(RecordWindowTest, ShowsAPauseInRedWhenTheFolderGoes) {
    openPanel();
    recordCommand()->trigger();
    RecordWindow* window = openWindow();
    ASSERT_NE(window, nullptr);
    const std::filesystem::path folder = scratch.path() / "night";
    auto* field = part<QLineEdit>(*window, "folderField");
    field->selectAll();
    QTest::keyClicks(field, QString::fromStdString(folder.string()));
    QTest::mouseClick(part<QPushButton>(*window, "startButton"), Qt::LeftButton);
    ASSERT_TRUE(playUntil(*window, 2, "fileLabel", QStringLiteral("so far")));

    // The folder goes only after the label has shown a file in progress, so this is a loss during
    // recording and not a failed start.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(playUntil(*window, 2, "stateLabel", QStringLiteral("Paused")));
    QLabel* message = part<QLabel>(*window, "messageLabel");
    // isVisibleTo asks whether the label would show within the window, whatever the window's own
    // state on the screen.
    EXPECT_TRUE(message->isVisibleTo(window));
    EXPECT_TRUE(message->text().startsWith(QStringLiteral("Recording paused: the folder ")))
        << message->text().toStdString();
    EXPECT_TRUE(message->styleSheet().contains(QStringLiteral("color")));
    // A paused recording still counts as going, so it can be stopped.
    EXPECT_TRUE(part<QPushButton>(*window, "stopButton")->isEnabled());
    if (const QByteArray file = qgetenv("BRIMVALE_RECORD_PAUSED_SCREENSHOT"); !file.isEmpty()) {
        EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(file)));
    }
}

TEST_F(RecordWindowTest, OpensFromTheShortcutAndSaysWhyItCannotStart) {
    openPanel();
    // Qt matches a shortcut only in an active window, so the panel is made active before the keys
    // are sent.
    QApplication::setActiveWindow(panel.get());
    QTest::keyClick(panel.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    RecordWindow* window = openWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());

    auto* field = part<QLineEdit>(*window, "folderField");
    field->selectAll();
    // Select and delete leave the folder empty, which is the cause of the refusal below.
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::mouseClick(part<QPushButton>(*window, "startButton"), Qt::LeftButton);
    EXPECT_EQ(label(*window, "messageLabel"),
              QStringLiteral("Cannot record: choose a folder for the recordings first."));
    EXPECT_TRUE(part<QLabel>(*window, "messageLabel")->isVisibleTo(window));
    EXPECT_TRUE(part<QPushButton>(*window, "startButton")->isEnabled());
}

}  // namespace
}  // namespace brimvale
