#pragma once
// The command line of brimvale-station.

#include <span>
#include <string>
#include <string_view>

#include "dsp/canceller_choice.h"
#include "dsp/live_settings.h"
#include "dsp/processing_mode.h"
#include "record/recording_settings.h"

namespace brimvale {

struct StationOptions {
    RecordingSettings recording;  // folder, file length, format, channels, retention, event clips
    ProcessingMode mode = ProcessingMode::StraightThru;
    int feedbackPosition = kDefaultFeedbackPosition;
    int volumePosition = kDefaultVolumePosition;
    CancellerChoice canceller = CancellerChoice::Standard;
};

struct ParsedStationCommandLine {
    enum class Outcome { Run, ShowHelp, Invalid };
    Outcome outcome = Outcome::Invalid;
    StationOptions options;
    std::string error;  // one line naming the option, when Invalid
};

// Parses the arguments after the program name; defaultFolder is where
// recordings go without --folder.
ParsedStationCommandLine parseStationCommandLine(std::span<const std::string_view> args,
                                                 const std::string& defaultFolder);

// The --help text.
std::string stationUsage();

}  // namespace brimvale
