#pragma once
// Reads a recording, runs every channel through its own signal chain and writes
// the result as a 16-bit PCM WAV file at the recording's rate and channel count.

#include <cstdint>
#include <functional>
#include <string>

#include "process_options.h"

namespace brimvale {

struct RecordingInfo {
    std::int64_t frames = 0;  // negative when the input cannot tell its length
    int sampleRate = 0;
    int channels = 0;
};

// Called after every block with the frames processed so far.
using ProgressReport = std::function<void(std::int64_t framesDone, const RecordingInfo& input)>;

// Called with a line worth telling the user that is no error (what
// --other-buzz auto found, or that it found nothing).
using NoteReport = std::function<void(const std::string& note)>;

// Returns an empty string on success. On failure returns one line that names
// the file at fault; the output file is then as it was before the call.
std::string processFile(const ProcessOptions& options, const ProgressReport& progress = {},
                        const NoteReport& note = {});

}  // namespace brimvale
