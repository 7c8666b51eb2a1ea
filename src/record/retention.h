#pragma once
// Keeping a recording folder within a number of days or bytes. Only
// Brimvale's own recordings are ever deleted, known by their exact names
// ("2026-12-18T030000Z.flac", "…Z-2.wav", "event-2026-12-18T031502Z.flac"
// and the spectrogram ".png" beside each); any other file is left alone and
// not counted.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brimvale {

// Whether a file name is one of Brimvale's recordings or their spectrograms;
// the UTC second it names in utcMicros when it is.
bool isRecordingName(std::string_view name, std::int64_t* utcMicros = nullptr) noexcept;

struct RetentionResult {
    std::vector<std::string> removed;  // file names, oldest first
    std::string error;                 // empty unless something could not be read or removed
};

// Deletes the oldest recordings (by the time in their names) until none is
// older than keepDays before nowUtcMicros and all together take at most
// keepBytes; 0 leaves that limit out.
RetentionResult applyRetention(const std::filesystem::path& folder, int keepDays,
                               std::uint64_t keepBytes, std::int64_t nowUtcMicros);

}  // namespace brimvale
