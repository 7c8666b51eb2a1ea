// Save and the two spinners on the real panel: the texts the user sees and
// the files that land in the working directory.

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cstring>
#include <vector>

#include "panel_fixture.h"

namespace brimvale {
namespace {

// A sawtooth from -10000 to 10010 that repeats after 20011 samples, so audio shifted by fewer
// samples than that doesn't compare equal. The subtraction is unsigned and wraps for small
// remainders, and the cast brings it back: index 0 gives -10000, index 10000 gives 0 and index
// 20011 gives -10000 again.
Sample rampAt(std::uint64_t index) { return static_cast<Sample>(index % 20011 - 10000); }

class PanelExport : public PanelFixture {
protected:
    // The working directory is changed before a test opens the panel, because Save writes there. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(workDir.isValid());
        previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(workDir.path()));
        device.setCaptureSource(rampAt);
    }
    void TearDown() override {
        PanelFixture::TearDown();
        // Done before workDir is destroyed, which deletes the folder; the process shouldn't be
        // left standing in a removed directory.
        QDir::setCurrent(previousDir);
    }

    // Every text the status box shows from now on, in order.
    void recordStatusTexts() {
        // Call it after openPanel: the status line must exist, and the greeting then stays out of
        // the list. textChanged fires only when the text differs, so the same text set twice is
        // recorded once.
        QObject::connect(control<QLineEdit>(kIdStatusLine), &QLineEdit::textChanged,
                         [this](const QString& text) { statusTexts << text; });
    }

    void clickSave() { QTest::mouseClick(control<QPushButton>(kIdSave), Qt::LeftButton); }

    static void press(QToolButton* arrow, int times = 1) {
        for (int i = 0; i < times; ++i) QTest::mouseClick(arrow, Qt::LeftButton);
    }
    QToolButton* fileNumberUp() const {
        return control<UpDownControl>(kIdFileNumberSpinner)->upArrow();
    }
    QToolButton* fileNumberDown() const {
        return control<UpDownControl>(kIdFileNumberSpinner)->downArrow();
    }
    QToolButton* lengthUp() const { return control<UpDownControl>(kIdLengthSpinner)->upArrow(); }
    QToolButton* lengthDown() const {
        return control<UpDownControl>(kIdLengthSpinner)->downArrow();
    }

    // Lists plain files only, sorted by name, so a folder doesn't appear and the expected lists
    // can be written in order.
    QStringList filesHere() const { return QDir(workDir.path()).entryList(QDir::Files); }

    static std::vector<Sample> samplesOf(const QByteArray& data) {
        // The division drops an odd last byte. Copying, rather than casting the pointer, avoids
        // relying on the byte array's alignment.
        std::vector<Sample> samples(static_cast<std::size_t>(data.size()) / sizeof(Sample));
        std::memcpy(samples.data(), data.constData(), samples.size() * sizeof(Sample));
        return samples;
    }

    QTemporaryDir workDir;
    QString previousDir;
    QStringList statusTexts;
};

TEST_F(PanelExport, StartUpShowsTheDefaults) {
    openPanel();
    EXPECT_EQ(text(kIdFileNameBox), "VLF001.WAV");
    EXPECT_EQ(text(kIdLengthBox), "10 sec");
}

TEST_F(PanelExport, SaveWritesWhatWasPlayedAndAdvancesTheName) {
    openPanel();
    recordStatusTexts();
    device.advance(40);
    clickSave();

    EXPECT_EQ(statusTexts, QStringList({"Writing file", "Done"}));
    EXPECT_EQ(text(kIdFileNameBox), "VLF002.WAV");
    EXPECT_EQ(filesHere(), QStringList({"VLF001.WAV"}));

    QFile file(workDir.filePath("VLF001.WAV"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // 40 blocks processed, all of them wanted (10 s would be 250).
    const int blocks = 40;
    // 44 bytes of WAV header come before the samples. The "data" tag sits at byte 36, followed by
    // its four-byte size, so the samples start at 44.
    ASSERT_EQ(bytes.size(), 44 + blocks * kBlockBytes);
    EXPECT_EQ(bytes.left(4), "RIFF");
    EXPECT_EQ(bytes.mid(36, 4), "data");

    // The newest blocks, exactly as the listener heard them: let the two
    // blocks still queued play, then compare with the end of what was played.
    device.advance(2);
    const std::vector<Sample> saved = samplesOf(bytes.mid(44));
    const std::vector<Sample> played = device.playedSamples();
    ASSERT_GE(played.size(), saved.size());
    // The saved blocks are the newest ones, so they are compared with the tail of what was played,
    // not its beginning.
    const std::vector<Sample> heard(played.end() - static_cast<std::ptrdiff_t>(saved.size()),
                                    played.end());
    EXPECT_TRUE(saved == heard);
    // Straight thru: the capture, block for block, two blocks later.
    EXPECT_EQ(saved.back(), rampAt(std::uint64_t{blocks} * kBlockSamples - 1 - kBlockSamples))
        << "last saved sample";
}

TEST_F(PanelExport, SecondSaveTakesTheNextNumberAndLengthFollowsTheSpinner) {
    openPanel();
    device.advance(30);
    // Nine steps take the length from 10 sec to 1, which asks for 25 of the 30 recorded blocks.
    press(lengthDown(), 9);  // 1 sec: 25 blocks
    EXPECT_EQ(text(kIdLengthBox), "1 sec");
    clickSave();
    clickSave();
    EXPECT_EQ(filesHere(), QStringList({"VLF001.WAV", "VLF002.WAV"}));
    // No block runs between the two saves, yet the second file is full length too: saving doesn't
    // use up the history.
    EXPECT_EQ(QFile(workDir.filePath("VLF002.WAV")).size(), 44 + 25 * kBlockBytes);
    EXPECT_EQ(text(kIdFileNameBox), "VLF003.WAV");
}

TEST_F(PanelExport, SaveWithNothingRecordedYetDoesNothing) {
    openPanel();
    recordStatusTexts();
    clickSave();
    // Not even "Writing file" may appear, so an empty history has to be noticed before the status
    // is touched.
    EXPECT_TRUE(statusTexts.isEmpty());
    EXPECT_EQ(text(kIdStatusLine), "Brimvale lives!");
    EXPECT_EQ(text(kIdFileNameBox), "VLF001.WAV");
    EXPECT_TRUE(filesHere().isEmpty());
}

TEST_F(PanelExport, EnterOnSaveSaves) {
    openPanel();
    device.advance(5);
    control<QPushButton>(kIdSave)->setFocus();
    QTest::keyClick(control<QPushButton>(kIdSave), Qt::Key_Return);
    EXPECT_EQ(filesHere(), QStringList({"VLF001.WAV"}));
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(PanelExport, SaveThatCannotWriteSaysFileErrorAndKeepsTheName) {
    openPanel();
    device.advance(5);
    recordStatusTexts();
    // A directory with the file's name makes opening it for writing fail. The number must then
    // stay, so that the next Save tries the same name.
    ASSERT_TRUE(QDir(workDir.path()).mkdir("VLF001.WAV"));  // a folder in the way
    clickSave();
    EXPECT_EQ(statusTexts, QStringList({"Writing file", "File error"}));
    EXPECT_EQ(text(kIdFileNameBox), "VLF001.WAV");
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(PanelExport, SpinnersStepTheNumberAndLengthWithinTheirRanges) {
    openPanel();
    press(fileNumberUp());
    EXPECT_EQ(text(kIdFileNameBox), "VLF002.WAV");
    // Three steps down from 2 would pass 1, so this also checks the lower stop. The twenty steps
    // down from 12 sec below do the same for the length.
    press(fileNumberDown(), 3);
    EXPECT_EQ(text(kIdFileNameBox), "VLF001.WAV");
    press(lengthUp(), 2);
    EXPECT_EQ(text(kIdLengthBox), "12 sec");
    press(lengthDown(), 20);
    EXPECT_EQ(text(kIdLengthBox), "1 sec");
    // The spinners write no status text.
    EXPECT_EQ(text(kIdStatusLine), "Brimvale lives!");
}

TEST_F(PanelExport, HeldArrowRepeats) {
    openPanel();
    QTest::mousePress(lengthUp(), Qt::LeftButton);
    // qWait keeps the event loop running, without which the repeat timer couldn't fire. A single
    // press would give 11 sec, so more than 12 takes at least three steps.
    QTest::qWait(1200);
    QTest::mouseRelease(lengthUp(), Qt::LeftButton);
    const int seconds = text(kIdLengthBox).section(' ', 0, 0).toInt();
    EXPECT_GT(seconds, 12) << "a held arrow goes on stepping";
}

TEST_F(PanelExport, AfterAFailedStartSpinnersStartFromNothingAndSaveWritesNothing) {
    device.failNext(SimulatedDevice::Operation::OpenCapture, StreamResult::NoDevice);
    openPanel();
    ASSERT_EQ(text(kIdStatusLine), "Can't open wave in device!");
    clickSave();
    EXPECT_TRUE(filesHere().isEmpty());
    EXPECT_EQ(text(kIdStatusLine), "Can't open wave in device!");

    // The failed start never filled the boxes, so stepping begins below the range: one step up
    // gives number 1, not 2. The length stays blank until its own arrow is pressed, and even a
    // step down then lands on the minimum of 1 sec.
    press(fileNumberUp());
    EXPECT_EQ(text(kIdFileNameBox), "VLF001.WAV");
    EXPECT_EQ(text(kIdLengthBox), "");
    press(lengthDown());
    EXPECT_EQ(text(kIdLengthBox), "1 sec");
}

}  // namespace
}  // namespace brimvale
