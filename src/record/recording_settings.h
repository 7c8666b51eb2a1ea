#pragma once
// What a recording run is asked to do: where, in what files, of what.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "event_detector.h"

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

// Event clips: when the input rises over its recent level (the rule), a clip
// of the sound from `beforeSeconds` before the rise to `afterSeconds` after it.
struct EventClipSettings {
    bool on = false;
    EventRule rule;
    double beforeSeconds = 30.0;
    double afterSeconds = 30.0;
    static constexpr double kLongestSide = 240.0;  // seconds, before or after
};

struct RecordingSettings {
    std::filesystem::path folder;
    int fileMinutes = 60;
    RecordingFormat format = kFlacRecording ? RecordingFormat::Flac : RecordingFormat::Wav;
    RecordedChannels channels = RecordedChannels::Cleaned;
    // Retention, 0 for none: at most this many days of recordings, and at most
    // this many bytes of them; the oldest go first.
    int keepDays = 0;
    std::uint64_t keepBytes = 0;
    EventClipSettings events;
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
