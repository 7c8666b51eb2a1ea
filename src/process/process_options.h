#pragma once
// The command line of brimvale-process.

#include <span>
#include <string>
#include <string_view>

#include "dsp/canceller_choice.h"
#include "dsp/live_settings.h"
#include "dsp/processing_mode.h"

namespace brimvale {

struct ProcessOptions {
    std::string inputPath;
    std::string outputPath;
    ProcessingMode mode = ProcessingMode::StraightThru;
    int feedbackPosition = kDefaultFeedbackPosition;  // as the panel starts
    int volumePosition = kDefaultVolumePosition;
    bool quiet = false;
    // Hum modes: the canceller's arithmetic exactly as defined, its stability
    // guard off, for comparisons; the live program always guards.
    bool exact = false;
    CancellerChoice canceller = CancellerChoice::Standard;
    // Hum modes: a second buzz that is not the mains, removed after the mains
    // canceller by a second tracked series: off, found in the recording's
    // first seconds (auto), or at the fundamental given in Hz.
    enum class OtherBuzz { Off, Auto, Given };
    OtherBuzz otherBuzz = OtherBuzz::Off;
    double otherBuzzHz = 0.0;  // when Given
};

struct ParsedCommandLine {
    enum class Outcome { Run, ShowHelp, Invalid };
    Outcome outcome = Outcome::Invalid;
    ProcessOptions options;
    std::string error;  // one line naming the option or argument, when Invalid
};

// Parses the arguments after the program name. Options may come before, between
// or after the two file names; "--" ends the options.
ParsedCommandLine parseProcessCommandLine(std::span<const std::string_view> args);

// The --help text.
std::string processUsage();

}  // namespace brimvale
