#include "file_spectrograms.h"

#include "utc_time.h"

namespace brimvale {

// A first file or a re-anchored one can run a few blocks past its length.
FileSpectrograms::FileSpectrograms(int fileMinutes, RecorderEvents& events)
    : builder_(fileMinutes * 60 * kBlocksPerSecond + 10 * kBlocksPerSecond), events_(events) {}

void FileSpectrograms::fileOpened(const std::filesystem::path&, std::int64_t startUtcMicros) {
    startUtcMicros_ = startUtcMicros;
    builder_.begin(startUtcMicros, mainsHz_);
}

void FileSpectrograms::fileClosed(const std::filesystem::path& path, std::int64_t) {
    std::filesystem::path png = path;
    png.replace_extension(".png");
    if (const std::string error = builder_.writePng(png); !error.empty()) {
        events_.recorderEvent(startUtcMicros_, "spectrogram-failed", error);
    }
}

}  // namespace brimvale
