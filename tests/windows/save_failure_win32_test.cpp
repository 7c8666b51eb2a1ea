// Saves on Windows that fail: the target's name is taken by a folder, or the
// older file cannot be replaced. Each shows "Writing file" then "File error",
// keeps the number and the name, leaves an older file of that name as it was
// and no temporary file behind, and the next save, once the cause is gone,
// works. (A short write, which the Linux tests provoke with a file size limit,
// has no such limit to provoke it here.)

#include <gtest/gtest.h>
#include <windows.h>

#include "export/history_export.h"
#include "export_fakes.h"
#include "pump_harness.h"

namespace brimvale {
namespace {

using test::entries;
using test::PumpHarness;
using test::readFile;
using test::RecordingView;
using test::ScratchWorkingDirectory;
using test::writeFile;

using Statuses = std::vector<std::string>;
const Statuses kFailed{"Writing file", "File error"};
const Statuses kSaved{"Writing file", "Done"};

class WindowsSaveFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        history.setDefaults();
        history.stepFileNumber(history.fileNumber() - 7);  // VLF007.WAV
        h.runEvents(400);
    }

    void putOlderFile() {
        older = std::vector<char>(5000);
        for (std::size_t i = 0; i < older.size(); ++i) older[i] = char(i * 7);
        writeFile(scratch.path() / "VLF007.WAV", older);
    }

    void expectFailedAndNothingChanged() {
        EXPECT_EQ(view.statuses, kFailed);
        EXPECT_EQ(history.fileNumber(), 7);
        EXPECT_EQ(view.fileName, "VLF007.WAV");
        EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{"VLF007.WAV"})
            << "no temporary file may stay behind";
        if (!older.empty()) {
            EXPECT_EQ(readFile(scratch.path() / "VLF007.WAV"), older);
        }
    }

    void expectNextSaveWorks() {
        view.statuses.clear();
        history.save();
        EXPECT_EQ(view.statuses, kSaved);
        EXPECT_EQ(readFile(scratch.path() / "VLF007.WAV").size(), 441'044U);
        EXPECT_EQ(view.fileName, "VLF008.WAV");
        EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{"VLF007.WAV"});
    }

    ScratchWorkingDirectory scratch;
    PumpHarness h;
    RecordingView view;
    HistoryExport history{*h.pump, view};
    std::vector<char> older;
};

TEST_F(WindowsSaveFailureTest, ReplacesAnOlderFileWholeAndLeavesNothingElse) {
    putOlderFile();
    history.save();
    EXPECT_EQ(view.statuses, kSaved);
    EXPECT_EQ(readFile(scratch.path() / "VLF007.WAV").size(), 441'044U);
    EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{"VLF007.WAV"});
}

TEST_F(WindowsSaveFailureTest, AFolderOfThatName) {
    std::filesystem::create_directory("VLF007.WAV");
    writeFile("VLF007.WAV/inside", {'k'});
    history.save();

    EXPECT_EQ(view.statuses, kFailed);
    EXPECT_EQ(history.fileNumber(), 7);
    EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{"VLF007.WAV"});
    EXPECT_TRUE(std::filesystem::is_directory("VLF007.WAV"));
    EXPECT_EQ(readFile("VLF007.WAV/inside"), std::vector<char>{'k'});

    std::filesystem::remove_all("VLF007.WAV");
    expectNextSaveWorks();
}

// A player that has the older recording open without letting others delete
// or replace it: the move over it fails.
TEST_F(WindowsSaveFailureTest, TheOlderFileHeldOpenByAnotherProgram) {
    putOlderFile();
    const HANDLE held = CreateFileW((scratch.path() / "VLF007.WAV").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    history.save();
    CloseHandle(held);

    expectFailedAndNothingChanged();
    expectNextSaveWorks();
}

}  // namespace
}  // namespace brimvale
