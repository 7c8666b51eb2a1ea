// HistoryExport: the number and length and their spinners, what a save picks
// from the history and how it writes it, and the files it leaves.

#include "export/history_export.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "export_fakes.h"
#include "pump_harness.h"

namespace brimvale {
namespace {

using test::eventOfBlock;
using test::PumpHarness;
using test::readFile;
using test::RecordingFile;
using test::RecordingView;
using test::ScratchWorkingDirectory;

using Statuses = std::vector<std::string>;
const Statuses kSaved{"Writing file", "Done"};
const Statuses kFailed{"Writing file", "File error"};

// The reference header where there is one for this many blocks; else the
// 10-block reference with both size fields put in by hand.
std::vector<char> referenceHeader(int blocks) {
    const std::string dir = std::string(BRIMVALE_REFERENCE_VECTORS) + "/wavheader-";
    if (blocks == 1 || blocks == 10 || blocks == 250 || blocks == 7500)
        return readFile(dir + std::to_string(blocks) + ".bin");
    std::vector<char> header = readFile(dir + "10.bin");
    // For 300 blocks of 1764 bytes this is 529200, or 0x81330.
    const std::uint32_t data = std::uint32_t(blocks) * kBlockBytes;
    // Both fields are little-endian. The one at offset 4 counts what follows its own 8 bytes, so
    // it is the data size plus the other 36 header bytes: 529236 for 300 blocks, stored as 54 13
    // 08 00. The one at offset 40 is the data size itself.
    for (int i = 0; i < 4; ++i) {
        header[std::size_t(4 + i)] = char((data + 36) >> (8 * i));
        header[std::size_t(40 + i)] = char(data >> (8 * i));
    }
    return header;
}

// The samples of a saved file must be `blocks` whole blocks, oldest first,
// written by consecutive events ending with `newestEvent`.
void expectBlocksOfEvents(const char* samples, int blocks, long long newestEvent) {
    std::vector<Sample> block(kBlockSamples);
    int wrong = 0;
    for (int b = 0; b < blocks; ++b) {
        // Copying into a Sample buffer avoids reading samples through a char pointer that may not
        // be aligned for them.
        std::memcpy(block.data(), samples + std::size_t(b) * kBlockBytes, kBlockBytes);
        // With 250 blocks, block 0 must come from newestEvent - 249 and block 249 from
        // newestEvent.
        const long long expected = newestEvent - (blocks - 1 - b);
        // Mismatches beyond the fifth are counted but not printed, so a shifted file doesn't flood
        // the log; the total is checked after the loop.
        if (eventOfBlock(block.data(), newestEvent) != expected && ++wrong <= 5)
            ADD_FAILURE() << "block " << b << " is event "
                          << eventOfBlock(block.data(), newestEvent) << ", expected " << expected;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(HistoryExportTexts, SetDefaultsShowsTheFirstNameAndTenSeconds) {
    PumpHarness h;
    RecordingView view;
    RecordingFile file;
    HistoryExport history(*h.pump, view, file);
    // Until setDefaults runs, number and length are 0, a value the spinners can't step back to.
    EXPECT_EQ(history.fileNumber(), 0);
    EXPECT_EQ(history.saveSeconds(), 0);
    EXPECT_EQ(history.fileNameText(), "");

    history.setDefaults();
    EXPECT_EQ(view.fileName, "VLF001.WAV");
    EXPECT_EQ(view.length, "10 sec");
    EXPECT_EQ(history.fileNumber(), 1);
    EXPECT_EQ(history.saveSeconds(), 10);
    EXPECT_TRUE(view.statuses.empty());
}

struct SpinnerCase {
    const char* name;
    bool defaults;            // setDefaults first (else from the unset state 0)
    int start;                // then stepped to this value first, when non-zero
    std::vector<int> deltas;  // as the spinner reports them: up -1, down +1
    int expected;
    const char* text;
};

class FileNumberSpinner : public ::testing::TestWithParam<SpinnerCase> {};
class LengthSpinner : public ::testing::TestWithParam<SpinnerCase> {};

TEST_P(FileNumberSpinner, StepsAndStopsAtItsLimits) {
    const SpinnerCase& c = GetParam();
    PumpHarness h;
    RecordingView view;
    RecordingFile file;
    HistoryExport history(*h.pump, view, file);
    if (c.defaults) history.setDefaults();
    // A step subtracts its delta, so passing current minus target lands on the target: from 1, a
    // delta of 1 - 998 = -997 gives 998.
    if (c.start != 0) history.stepFileNumber(history.fileNumber() - c.start);
    // The return value is 0 even when the step is cut short at a limit.
    for (int delta : c.deltas) EXPECT_EQ(history.stepFileNumber(delta), 0);
    EXPECT_EQ(history.fileNumber(), c.expected);
    EXPECT_EQ(view.fileName, c.text);
    EXPECT_EQ(history.fileNameText(), c.text);
    EXPECT_TRUE(view.statuses.empty());
}

TEST_P(LengthSpinner, StepsAndStopsAtItsLimits) {
    const SpinnerCase& c = GetParam();
    PumpHarness h;
    RecordingView view;
    RecordingFile file;
    HistoryExport history(*h.pump, view, file);
    if (c.defaults) history.setDefaults();
    if (c.start != 0) history.stepSaveSeconds(history.saveSeconds() - c.start);
    for (int delta : c.deltas) EXPECT_EQ(history.stepSaveSeconds(delta), 0);
    EXPECT_EQ(history.saveSeconds(), c.expected);
    EXPECT_EQ(view.length, c.text);
    EXPECT_TRUE(view.statuses.empty());
}

// The test framework accepts only letters, digits and underscores here, so case names must be
// unique words without spaces.
std::string caseName(const ::testing::TestParamInfo<SpinnerCase>& info) { return info.param.name; }

// The range is 1 to 999. BigStepWithin goes 500 - 250 = 250, then 250 + 5 = 255. From unset, a
// step down would give -1 and is held at 1. ExtremeDeltas starts at 1, where subtracting INT_MIN
// doesn't fit an int; it must still stop at 999 before INT_MAX brings it back to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileNumberSpinner,
    ::testing::Values(SpinnerCase{"UpFromUnset", false, 0, {-1}, 1, "VLF001.WAV"},
                      SpinnerCase{"DownFromUnset", false, 0, {+1}, 1, "VLF001.WAV"},
                      SpinnerCase{"UpOne", true, 0, {-1}, 2, "VLF002.WAV"},
                      SpinnerCase{"DownStopsAtOne", true, 0, {+1, +1}, 1, "VLF001.WAV"},
                      SpinnerCase{"UpStopsAt999", true, 998, {-1, -1, -1}, 999, "VLF999.WAV"},
                      SpinnerCase{"BigStepUpHeld", true, 990, {-25}, 999, "VLF999.WAV"},
                      SpinnerCase{"BigStepDownHeld", true, 7, {+10}, 1, "VLF001.WAV"},
                      SpinnerCase{"BigStepWithin", true, 500, {+250, -5}, 255, "VLF255.WAV"},
                      SpinnerCase{"BackToAUsedNumber", true, 12, {+1}, 11, "VLF011.WAV"},
                      SpinnerCase{"ExtremeDeltas", true, 0, {INT_MIN, INT_MAX}, 1, "VLF001.WAV"}),
    caseName);

// The range is 1 to 300 seconds. ExtremeDeltas takes the two deltas in the opposite order to the
// file number's case, so it goes down to 1 first and ends at the upper limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, LengthSpinner,
    ::testing::Values(SpinnerCase{"UpFromUnset", false, 0, {-1}, 1, "1 sec"},
                      SpinnerCase{"DownFromUnset", false, 0, {+1}, 1, "1 sec"},
                      SpinnerCase{"UpOne", true, 0, {-1}, 11, "11 sec"},
                      SpinnerCase{"DownStopsAtOne", true, 2, {+1, +1, +1}, 1, "1 sec"},
                      SpinnerCase{"UpStopsAt300", true, 299, {-1, -1}, 300, "300 sec"},
                      SpinnerCase{"BigStepUpHeld", true, 0, {-1000}, 300, "300 sec"},
                      SpinnerCase{"BigStepDownHeld", true, 0, {+50}, 1, "1 sec"},
                      SpinnerCase{"ExtremeDeltas", true, 0, {INT_MAX, INT_MIN}, 300, "300 sec"}),
    caseName);

// Saves through a recording file, to see exactly what is written and from where.
class SaveSelectionTest : public ::testing::Test {
protected:
    // Without the defaults a save does nothing, so the tests here would have no output to look at.
    void SetUp() override { history.setDefaults(); }
    void setSeconds(int seconds) { history.stepSaveSeconds(history.saveSeconds() - seconds); }

    // history refers to the pump, view and file, so it is declared after them and destroyed before
    // them.
    PumpHarness h;
    RecordingView view;
    RecordingFile file;
    HistoryExport history{*h.pump, view, file};
};

TEST_F(SaveSelectionTest, NothingHappensWhileTheHistoryIsEmpty) {
    // An earlier status must survive, which shows that the save returned before its first "Writing
    // file".
    view.statuses.push_back("Brimvale lives!");
    history.save();
    EXPECT_EQ(view.statuses, Statuses{"Brimvale lives!"});
    EXPECT_TRUE(file.created.empty());
    EXPECT_EQ(history.fileNumber(), 1);
    EXPECT_EQ(view.fileName, "VLF001.WAV");
}

TEST_F(SaveSelectionTest, NothingHappensBeforeSetDefaultsEvenWithHistory) {
    HistoryExport unset(*h.pump, view, file);
    // These events give the ring some history, leaving the unset number and length as the reason
    // nothing is saved.
    h.runEvents(30);
    unset.save();
    EXPECT_TRUE(view.statuses.empty());
    EXPECT_TRUE(file.created.empty());
}

// A save takes 25 blocks per second, or all the filled ones if there are fewer. It starts that
// many slots behind the write index, modulo the 7500 slots: at index 100 with 250 blocks, 100 -
// 250 + 7500 = 7350. Slots 7350 to 7499 make a piece of 150, and slots 0 to 99 the remaining 100.
struct SelectionCase {
    const char* name;
    int writeIndex;
    int filledAtLeast;  // blocks the pump has filled by then
    int seconds;
    int blocks;
    int firstSlot;
    std::vector<int> pieces;  // blocks per write after the header
};

class SaveSelection : public SaveSelectionTest,
                      public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SaveSelection, WritesTheNewestBlocksOldestFirstStraightFromTheRing) {
    const SelectionCase& c = GetParam();
    h.runUntil(c.writeIndex, c.filledAtLeast);
    setSeconds(c.seconds);

    history.save();

    EXPECT_EQ(view.statuses, kSaved);
    ASSERT_EQ(file.created, std::vector<std::string>{"VLF001.WAV"});
    // One write for the header, then one per piece. This must be an ASSERT, since the loop below
    // indexes writes by piece.
    ASSERT_EQ(file.writes.size(), 1 + c.pieces.size());
    EXPECT_EQ(std::vector<char>(file.bytes.begin(), file.bytes.begin() + 44),
              referenceHeader(c.blocks));

    // Each piece is one write of whole slots taken from ring memory itself.
    int slot = c.firstSlot;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
        // Equal addresses, not just equal contents, prove that no intermediate copy was made.
        EXPECT_EQ(file.writes[i + 1].data, static_cast<const void*>(h.slot(slot))) << "piece " << i;
        EXPECT_EQ(file.writes[i + 1].count, std::size_t(c.pieces[i]) * kBlockBytes)
            << "piece " << i;
        // A second piece exists only when the range runs past the last slot, so it starts at slot
        // 0.
        slot = 0;
    }
    ASSERT_EQ(file.bytes.size(), 44 + std::size_t(c.blocks) * kBlockBytes);
    expectBlocksOfEvents(file.bytes.data() + 44, c.blocks, h.events);
    EXPECT_EQ(history.fileNumber(), 2);
    EXPECT_EQ(view.fileName, "VLF002.WAV");
}

std::string selectionName(const ::testing::TestParamInfo<SelectionCase>& info) {
    return info.param.name;
}

// FullRingElsewhereWraps starts at the write index itself, the oldest slot of a full ring, and has
// 7500 - 1234 = 6266 slots before the end. AllFilledWhenShorterThanWanted asks for 7500 blocks but
// gets the 300 filled ones, from 302 - 300 = slot 2. At index 0 the newest block sits in the last
// slot, so those ranges end exactly there and need no second piece.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveSelection,
    ::testing::Values(
        SelectionCase{"TenBlocksSinceStart", 12, 10, 10, 10, 2, {10}},
        SelectionCase{"Index100With250Blocks", 100, kHistorySlots, 10, 250, 7350, {150, 100}},
        SelectionCase{"Index0With250BlocksIsOnePiece", 0, kHistorySlots, 10, 250, 7250, {250}},
        SelectionCase{"FullRingAtIndex0IsOnePiece", 0, kHistorySlots, 300, 7500, 0, {7500}},
        SelectionCase{"FullRingElsewhereWraps", 1234, kHistorySlots, 300, 7500, 1234, {6266, 1234}},
        SelectionCase{"OneSecondAtIndex25", 25, kHistorySlots, 1, 25, 0, {25}},
        SelectionCase{"AllFilledWhenShorterThanWanted", 302, 300, 300, 300, 2, {300}}),
    selectionName);

TEST_F(SaveSelectionTest, AFailedCommitIsAFileErrorAndKeepsTheNumber) {
    h.runEvents(30);
    // The writes still succeed here, so the outcome hangs on commit alone: success must not be
    // reported, nor the number advanced, before it returns true.
    file.commitSucceeds = false;
    history.save();
    EXPECT_EQ(view.statuses, kFailed);
    EXPECT_EQ(history.fileNumber(), 1);
    EXPECT_EQ(view.fileName, "VLF001.WAV");
}

// Real files in a scratch working directory.
class SaveToDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        history.setDefaults();
        // More events than slots, so the ring is full and its oldest block is not in slot 0; a
        // full save then has to wrap.
        h.runEvents(kHistorySlots + 321);
    }
    void setNumber(int number) { history.stepFileNumber(history.fileNumber() - number); }
    void setSeconds(int seconds) { history.stepSaveSeconds(history.saveSeconds() - seconds); }
    std::vector<char> saveAndRead(const char* name) {
        // Clearing first lets a test save several times and still compare the statuses of one
        // save.
        view.statuses.clear();
        history.save();
        EXPECT_EQ(view.statuses, kSaved);
        // A missing file reads as empty, so the callers' size checks also catch a save that left
        // nothing under this name.
        return readFile(scratch.path() / name);
    }

    // Declared first so that the scratch directory is in place before the exporter exists and
    // outlives it.
    ScratchWorkingDirectory scratch;
    PumpHarness h;
    RecordingView view;
    // Built without a file argument, the exporter writes to disk, under names relative to the
    // working directory.
    HistoryExport history{*h.pump, view};
};

TEST_F(SaveToDiskTest, AFullSaveHoldsTheHeaderAndTheWholeHistory) {
    setSeconds(300);
    const auto bytes = saveAndRead("VLF001.WAV");
    // 44 header bytes plus 7500 blocks of 1764 bytes.
    ASSERT_EQ(bytes.size(), 13'230'044U);
    EXPECT_EQ(std::vector<char>(bytes.begin(), bytes.begin() + 44), referenceHeader(7500));
    expectBlocksOfEvents(bytes.data() + 44, kHistorySlots, h.events);
    // The finished file must be the sole entry, with no partial or temporary file beside it.
    EXPECT_EQ(test::entries(scratch.path()), std::vector<std::string>{"VLF001.WAV"});
}

TEST_F(SaveToDiskTest, NumbersRunTo999AndStayThere) {
    setNumber(998);
    // The default ten seconds: 44 + 250 * 1764.
    EXPECT_EQ(saveAndRead("VLF998.WAV").size(), 441'044U);
    EXPECT_EQ(view.fileName, "VLF999.WAV");

    // A different length makes this first VLF999.WAV, at 44144 bytes, easy to tell from the one
    // that replaces it.
    setSeconds(1);
    EXPECT_EQ(saveAndRead("VLF999.WAV").size(), 44 + 25U * kBlockBytes);
    EXPECT_EQ(history.fileNumber(), 999);
    EXPECT_EQ(view.fileName, "VLF999.WAV");

    // The next save replaces that file.
    h.runEvents(1);
    // Both the length and the newest event now differ from the previous save, so the old file's
    // contents can't satisfy the checks below.
    setSeconds(10);
    const auto bytes = saveAndRead("VLF999.WAV");
    ASSERT_EQ(bytes.size(), 441'044U);
    expectBlocksOfEvents(bytes.data() + 44, 250, h.events);
    EXPECT_EQ(history.fileNumber(), 999);
    EXPECT_EQ(test::entries(scratch.path()),
              (std::vector<std::string>{"VLF998.WAV", "VLF999.WAV"}));
}

TEST_F(SaveToDiskTest, AnExistingFileOfThatNameIsReplacedWhole) {
    // Larger than the 441044 bytes to be saved, so overwriting in place without truncating would
    // leave a tail of 'x' and fail the size check.
    test::writeFile(scratch.path() / "VLF001.WAV", std::vector<char>(2'000'000, 'x'));
    const auto bytes = saveAndRead("VLF001.WAV");
    ASSERT_EQ(bytes.size(), 441'044U);
    EXPECT_EQ(std::vector<char>(bytes.begin(), bytes.begin() + 44), referenceHeader(250));
    expectBlocksOfEvents(bytes.data() + 44, 250, h.events);
}

}  // namespace
}  // namespace brimvale
