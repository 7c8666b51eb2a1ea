// Saves on Windows that fail: the target's name is taken by a folder, or the
// older file cannot be replaced. Each shows "Writing file" then "File error",
// keeps the number and the name, leaves an older file of that name as it was
// and no temporary file behind, and the next save, once the cause is gone,
// works. (A short write, which the Linux tests provoke with a file size limit,
// has no such limit to provoke it here.)

#include <gtest/gtest.h>
#include <windows.h>

#include "save_failure_fixture.h"

namespace brimvale {
namespace {

using test::entries;
using test::readFile;
using WindowsSaveFailureTest = test::SaveFailureFixture;

TEST_F(WindowsSaveFailureTest, ReplacesAnOlderFileWholeAndLeavesNothingElse) {
    putOlderFile(scratch.path());
    history.save();
    EXPECT_EQ(view.statuses, kSaved);
    EXPECT_EQ(readFile(scratch.path() / "VLF007.WAV").size(), kSavedBytes);
    EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{"VLF007.WAV"});
}

TEST_F(WindowsSaveFailureTest, AFolderOfThatName) { expectAFolderOfThatNameStopsTheSave(); }

// A player that has the older recording open without letting others delete
// or replace it: the move over it fails.
TEST_F(WindowsSaveFailureTest, TheOlderFileHeldOpenByAnotherProgram) {
    putOlderFile(scratch.path());
    const HANDLE held = CreateFileW((scratch.path() / "VLF007.WAV").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    history.save();
    CloseHandle(held);

    expectFailedAndNothingChanged(scratch.path());
    expectNextSaveWorks(scratch.path());
}

}  // namespace
}  // namespace brimvale
