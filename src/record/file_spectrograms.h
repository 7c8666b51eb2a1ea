#pragma once
// A spectrogram of every recording file, written beside it as a PNG (same
// name, .png) when the file closes, of the sound the file holds (the cleaned
// sound). On the recorder's writer thread; the picture's storage is made once
// for the longest file of the run.

#include <cstdint>
#include <filesystem>

#include "recorder_events.h"
#include "recording_writer.h"
#include "spectrogram_png.h"

namespace brimvale {

class FileSpectrograms final : public RecordingFileObserver {
public:
    FileSpectrograms(int fileMinutes, RecorderEvents& events);

    // The mains frequency to mark in the next picture: 50, 60, or 0 for none.
    void setMainsHz(int hz) noexcept { mainsHz_ = hz; }

    void fileOpened(const std::filesystem::path& path, std::int64_t startUtcMicros) override;
    void fileBlock(const Sample* output) override { builder_.addBlock(output); }
    void fileGap(std::int64_t gapBlocks) override { builder_.addGap(gapBlocks); }
    void fileClosed(const std::filesystem::path& path, std::int64_t frames) override;

private:
    SpectrogramBuilder builder_;
    RecorderEvents& events_;
    int mainsHz_ = 0;
    std::int64_t startUtcMicros_ = 0;
};

}  // namespace brimvale
