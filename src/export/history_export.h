#pragma once
// Saves the newest 1 to 300 seconds of the history as a numbered WAV file
// ("VLF001.WAV" up to "VLF999.WAV") in the working directory, and keeps the
// number and length of the next save, which two spinners change. Everything
// here runs on the user-interface thread while the block pump goes on filling
// the history; a save holds that thread until the file is complete.

#include <array>
#include <string_view>

#include "audio/block_pump.h"
#include "export_view.h"
#include "replacing_file.h"
#include "save_file.h"
#include "wave_header.h"

namespace brimvale {

class HistoryExport {
public:
    static constexpr std::string_view kWritingFile = "Writing file";
    static constexpr std::string_view kFileError = "File error";
    static constexpr std::string_view kDone = "Done";

    static constexpr int kFirstFileNumber = 1;
    static constexpr int kLastFileNumber = 999;
    static constexpr int kShortestSave = 1;   // seconds
    static constexpr int kLongestSave = 300;  // seconds, the whole history
    static constexpr int kDefaultSaveSeconds = 10;

    // Files go to the working directory through a ReplacingFile.
    HistoryExport(BlockPump& pump, ExportView& view) noexcept;
    // Files go to the given sink (tests).
    HistoryExport(BlockPump& pump, ExportView& view, SaveFile& file) noexcept;
    HistoryExport(const HistoryExport&) = delete;
    HistoryExport& operator=(const HistoryExport&) = delete;

    // Number 1 and 10 seconds, shown in the two boxes. Once, after the streams started.
    void setDefaults() noexcept;

    // The Save button. Nothing happens while the history is empty; otherwise
    // "Writing file" and then "File error" or "Done"; the number advances
    // after a save that succeeded, up to 999.
    void save() noexcept;

    // The spinners: delta is the change the spinner reports (up arrow -1,
    // down arrow +1) and is subtracted, then the value is held within its
    // range and shown. Answers 0, which lets the spinner complete the change.
    int stepFileNumber(int delta) noexcept;
    int stepSaveSeconds(int delta) noexcept;

    int fileNumber() const noexcept { return fileNumber_; }
    int saveSeconds() const noexcept { return saveSeconds_; }
    std::string_view fileNameText() const noexcept { return fileNameText_.data(); }
    std::string_view lengthText() const noexcept { return lengthText_.data(); }

private:
    using Text = std::array<char, 16>;

    void showFileName() noexcept;
    void showLength() noexcept;
    bool writeBlocks(const HistoryState& history, int blocks) noexcept;

    BlockPump& pump_;
    ExportView& view_;
    ReplacingFile ownFile_;
    SaveFile& file_;

    int fileNumber_ = 0;   // 0 until setDefaults
    int saveSeconds_ = 0;  // 0 until setDefaults
    Text fileNameText_{};
    Text lengthText_{};
    WaveHeader waveHeader_ = blankWaveHeader();
};

}  // namespace brimvale
