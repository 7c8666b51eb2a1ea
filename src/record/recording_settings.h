#pragma once
// What a recording run is asked to do: where, in what files, of what.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace brimvale {

enum class RecordingFormat { Flac, Wav };

// Whether this build writes FLAC: through libsndfile on Linux; the Windows
// build writes Broadcast Wave alone.
#ifdef _WIN32
inline constexpr bool kFlacRecording = false;
#else
inline constexpr bool kFlacRecording = true;
#endif

// Cleaned: one channel, the cleaned sound (what is played and kept in the
// history). InputAndCleaned: two channels, left the input before cancelling,
// right the cleaned sound, sample for sample side by side.
enum class RecordedChannels { Cleaned, InputAndCleaned };

inline constexpr int kFileMinuteChoices[] = {1, 5, 10, 15, 30, 60, 1440};

struct RecordingSettings {
    std::filesystem::path folder;
    int fileMinutes = 60;
    RecordingFormat format = kFlacRecording ? RecordingFormat::Flac : RecordingFormat::Wav;
    RecordedChannels channels = RecordedChannels::Cleaned;
    // Retention, 0 for none: at most this many days of recordings, and at most
    // this many bytes of them; the oldest go first.
    int keepDays = 0;
    std::uint64_t keepBytes = 0;
};

inline int channelCount(RecordedChannels channels) noexcept {
    return channels == RecordedChannels::InputAndCleaned ? 2 : 1;
}

inline std::string_view extensionOf(RecordingFormat format) noexcept {
    return format == RecordingFormat::Flac ? ".flac" : ".wav";
}

// Empty when the settings can be recorded, else why not (one line).
std::string_view settingsProblem(const RecordingSettings& settings) noexcept;

}  // namespace brimvale
