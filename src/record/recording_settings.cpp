/*
 * Rejects settings that cannot be recorded before a run starts: the checks go one after another
 * and the first that fails gives its line of text, a literal the caller may keep, while an empty
 * result means all passed.
 */
#include "recording_settings.h"

#include <algorithm>
#include <iterator>

#include "dsp/block.h"

namespace brimvale {

std::string_view settingsProblem(const RecordingSettings& settings) noexcept {
    if (std::find(std::begin(kFileMinuteChoices), std::end(kFileMinuteChoices),
                  settings.fileMinutes) == std::end(kFileMinuteChoices)) {
        // Lists kFileMinuteChoices by hand: the two must change together.
        return "file length must be 1, 5, 10, 15, 30, 60 or 1440 minutes";
    }
    if (settings.format == RecordingFormat::Flac && !kFlacRecording) {
        return "FLAC is not available in this build: record WAV";
    }
    // A WAV file's sizes are 32-bit: 4 GiB of data at most.
    const std::uint64_t bytes = std::uint64_t(settings.fileMinutes) * 60 * kSampleRate *
                                kBytesPerSample * std::uint64_t(channelCount(settings.channels));
    // The limit is 16 bytes short of 4 GiB, and the product is formed in 64 bits, so a 1440-minute
    // file cannot wrap round to a small size.
    if (settings.format == RecordingFormat::Wav && bytes > 0xFFFF'FFF0ULL) {
        return "a WAV file holds at most 4 GB: with both channels, choose files of 60 minutes or "
               "less, or FLAC";
    }
    if (settings.keepDays < 0) return "days to keep must not be negative";
    const EventClipSettings& events = settings.events;
    // Checked even with clips switched off.
    if (events.beforeSeconds < 0 || events.beforeSeconds > EventClipSettings::kLongestSide ||
        events.afterSeconds < 0 || events.afterSeconds > EventClipSettings::kLongestSide) {
        return "an event clip reaches at most 240 s before and after the event";
    }
    return {};
}

}  // namespace brimvale
