#pragma once
// What every platform's failing-save tests share: a history ready to save as
// VLF007.WAV into a scratch working directory, an older file of that name,
// and the checks that a failed save changed nothing and the next one works.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/history_export.h"
#include "export_fakes.h"
#include "pump_harness.h"

namespace brimvale::test {

class SaveFailureFixture : public ::testing::Test {
protected:
    using Statuses = std::vector<std::string>;
    inline static const Statuses kFailed{"Writing file", "File error"};
    inline static const Statuses kSaved{"Writing file", "Done"};
    static constexpr std::size_t kSavedBytes = 441'044;  // the default 10 s

    void SetUp() override {
        history.setDefaults();
        history.stepFileNumber(history.fileNumber() - 7);  // VLF007.WAV
        h.runEvents(400);
    }

    // An older recording under the name the next save uses.
    void putOlderFile(const std::filesystem::path& directory) {
        older = std::vector<char>(5000);
        for (std::size_t i = 0; i < older.size(); ++i) older[i] = char(i * 7);
        writeFile(directory / "VLF007.WAV", older);
    }

    void expectFailedAndNothingChanged(const std::filesystem::path& directory) {
        EXPECT_EQ(view.statuses, kFailed);
        EXPECT_EQ(history.fileNumber(), 7);
        EXPECT_EQ(history.fileNameText(), "VLF007.WAV");
        EXPECT_EQ(view.fileName, "VLF007.WAV");
        EXPECT_EQ(entries(directory), std::vector<std::string>{"VLF007.WAV"})
            << "no partial or temporary file may stay behind";
        if (!older.empty()) {
            EXPECT_EQ(readFile(directory / "VLF007.WAV"), older);
        }
    }

    void expectNextSaveWorks(const std::filesystem::path& directory) {
        view.statuses.clear();
        history.save();
        EXPECT_EQ(view.statuses, kSaved);
        EXPECT_EQ(readFile(directory / "VLF007.WAV").size(), kSavedBytes);
        EXPECT_EQ(view.fileName, "VLF008.WAV");
        EXPECT_EQ(entries(directory), std::vector<std::string>{"VLF007.WAV"});
    }

    // A folder holds the name: the save fails and leaves the folder and what
    // is in it as they were; once it is gone, the next save works.
    void expectAFolderOfThatNameStopsTheSave() {
        std::filesystem::create_directory("VLF007.WAV");
        writeFile("VLF007.WAV/inside", {'k'});
        history.save();

        EXPECT_EQ(view.statuses, kFailed);
        EXPECT_EQ(history.fileNumber(), 7);
        EXPECT_EQ(view.fileName, "VLF007.WAV");
        EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{"VLF007.WAV"});
        EXPECT_TRUE(std::filesystem::is_directory("VLF007.WAV"));
        EXPECT_EQ(readFile("VLF007.WAV/inside"), std::vector<char>{'k'});

        std::filesystem::remove_all("VLF007.WAV");
        expectNextSaveWorks(scratch.path());
    }

    ScratchWorkingDirectory scratch;
    PumpHarness h;
    RecordingView view;
    HistoryExport history{*h.pump, view};
    std::vector<char> older;
};

}  // namespace brimvale::test
