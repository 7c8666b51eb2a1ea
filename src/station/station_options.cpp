/*
 * Turns the command line into StationOptions, or into a message saying which argument was refused.
 * The parser splits each argument into name and value, apply checks and stores one value at a
 * time, and the recording settings are checked as a whole at the end. The first error stops the
 * parse. The help text is built here too, and its ranges and defaults are written out by hand, so
 * they must be kept in step with the checks.
 */
#include "station_options.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "dsp/setting_names.h"

namespace brimvale {
namespace {

// Starts from a fresh result, so the options applied before the error do not reach the caller.
ParsedStationCommandLine invalid(std::string message) {
    ParsedStationCommandLine result;
    result.error = std::move(message);
    return result;
}

// A plain decimal number (digits, at most one point), nothing else.
std::optional<double> decimal(std::string_view text) {
    double value = 0.0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    // The fixed format knows no exponent, so "1e3" stops at the e and is refused, as is "10dB".
    // from_chars does accept "inf" and "nan", which isfinite turns away. A leading minus parses as
    // well, so each caller needs its own lower bound.
    if (text.empty() || error != std::errc{} || stop != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> whole(std::string_view text) {
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // "1.5" stops at the point and "60m" at the m, so both are refused; a number too large for int
    // comes back as an error, not as a wrapped value.
    if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

// The names apply may be called with. A name added here also needs its own branch there, because
// the last branch takes whatever is left and would store it as afterSeconds.
constexpr std::string_view kValueOptions[] = {
    "--folder",   "--minutes",      "--format",      "--record",    "--mode",
    "--feedback", "--volume",       "--canceller",   "--keep-days", "--keep-gb",
    "--event-db", "--event-before", "--event-after",
};

bool takesValue(std::string_view name) {
    for (const auto option : kValueOptions) {
        if (option == name) return true;
    }
    return false;
}

// Applies one option's value; empty on success, else the message.
std::string apply(std::string_view name, std::string_view value, StationOptions& options) {
    // Appended piece by piece: GCC 12 at -O3 warns, wrongly, on "'" + a string.
    std::string quoted = "'";
    quoted += value;
    quoted += '\'';
    RecordingSettings& recording = options.recording;
    if (name == "--folder") {
        if (value.empty()) return "--folder: give a folder";
        recording.folder = std::string(value);
    } else if (name == "--minutes") {
        const auto minutes = whole(value);
        if (!minutes) return "--minutes: " + quoted + " is not a whole number";
        recording.fileMinutes = *minutes;
        // The length is tried in otherwise default settings, so a problem found here can only come
        // from --minutes and the message names the right option.
        RecordingSettings check;
        check.fileMinutes = *minutes;
        if (!settingsProblem(check).empty()) {
            return "--minutes: " + quoted +
                   " is not a file length (use 1, 5, 10, 15, 30, 60 or 1440)";
        }
    } else if (name == "--format") {
        // Tested before the plain flac case, so a build without FLAC refuses the format while
        // parsing and not when the first file is opened.
        if (value == "flac" && !kFlacRecording) {
            return "--format: flac is not available in this build (use wav)";
        } else if (value == "flac") {
            recording.format = RecordingFormat::Flac;
        } else if (value == "wav") {
            recording.format = RecordingFormat::Wav;
        } else {
            return "--format: unknown format " + quoted + " (use flac or wav)";
        }
    } else if (name == "--record") {
        if (value == "cleaned") {
            recording.channels = RecordedChannels::Cleaned;
        } else if (value == "both") {
            recording.channels = RecordedChannels::InputAndCleaned;
        } else {
            return "--record: unknown choice " + quoted + " (use cleaned or both)";
        }
    } else if (name == "--mode") {
        const auto mode = modeNamed(value);
        if (!mode)
            return "--mode: unknown mode " + quoted +
                   " (use hum60, hum50, straight, double or half)";
        options.mode = *mode;
    } else if (name == "--canceller") {
        const auto canceller = cancellerNamed(value);
        if (!canceller)
            return "--canceller: unknown canceller " + quoted + " (use standard or tracking)";
        options.canceller = *canceller;
    } else if (name == "--feedback" || name == "--volume") {
        const auto position = sliderPositionNamed(value);
        if (!position)
            return std::string(name) + ": " + quoted + " is not a whole number from 0 to 100";
        (name == "--feedback" ? options.feedbackPosition : options.volumePosition) = *position;
    } else if (name == "--keep-days") {
        const auto days = whole(value);
        // The null test comes first, since reading an empty optional would be undefined; the other
        // numeric options follow the same order.
        if (!days || *days < 1)
            return "--keep-days: " + quoted + " is not a whole number of days from 1";
        recording.keepDays = *days;
    } else if (name == "--keep-gb") {
        const auto gb = decimal(value);
        // The upper limit of 1e6 GB is 1e15 bytes, which keeps the conversion below well inside 64
        // bits.
        if (!gb || *gb < 0.1 || *gb > 1e6)
            return "--keep-gb: " + quoted + " is not a size in GB from 0.1";
        // A GB is 1e9 bytes here, not 2^30: "1.5" becomes 1500000000.
        recording.keepBytes = std::uint64_t(*gb * 1e9);
    } else if (name == "--event-db") {
        const auto db = decimal(value);
        // Both ends are allowed: 3 and 60 pass, 2.9 does not.
        if (!db || *db < 3 || *db > 60)
            return "--event-db: " + quoted + " is not a rise in dB from 3 to 60";
        recording.events.rule.riseDb = *db;
    } else {  // --event-before, --event-after
        const auto seconds = decimal(value);
        // Zero is allowed, so a clip may have no time before the rise or none after it.
        if (!seconds || *seconds < 0 || *seconds > 240) {
            return std::string(name) + ": " + quoted + " is not a number of seconds from 0 to 240";
        }
        (name == "--event-before" ? recording.events.beforeSeconds
                                  : recording.events.afterSeconds) = *seconds;
    }
    return {};
}

}  // namespace

ParsedStationCommandLine parseStationCommandLine(std::span<const std::string_view> args,
                                                 const std::string& defaultFolder) {
    ParsedStationCommandLine result;
    // Set before the loop, so that --folder replaces it and its absence leaves it in place.
    result.options.recording.folder = defaultFolder;
    // A separate pass over all arguments, so help wins even when an earlier option is wrong. It
    // also wins where the word stands as a value, as in "--folder --help".
    for (const std::string_view arg : args) {
        if (arg == "--help" || arg == "-h") {
            result.outcome = ParsedStationCommandLine::Outcome::ShowHelp;
            return result;
        }
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (!arg.starts_with("--")) {
            return invalid("unexpected argument '" + std::string(arg) + "' (see --help)");
        }
        // Only this switch turns clips on. "--event-db 12" without it is accepted and stored, but
        // leaves events.on as it was.
        if (arg == "--events") {
            result.options.recording.events.on = true;
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string_view> value;
        // Splits at the first equals sign only: "--folder=/a=b" gives the value "/a=b".
        // "--folder=" gives an empty value, which is not the same as none: the next argument is
        // not taken, and apply refuses it.
        if (const auto equals = arg.find('='); equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        // The switch alone was handled above, so only a form such as "--events=1" gets here.
        if (name == "--events") return invalid("--events takes no value");
        // Checked before a value is fetched, so an unknown name is reported as such and not as
        // lacking a value.
        if (!takesValue(name))
            return invalid("unknown option '" + std::string(name) + "' (see --help)");
        if (!value) {
            if (i + 1 == args.size()) return invalid(std::string(name) + " needs a value");
            // Takes the next argument whatever it looks like and steps over it: "--folder
            // --minutes" names a folder "--minutes".
            value = args[++i];
        }
        // Each call writes into the same options, so an option given twice keeps its last value.
        if (auto error = apply(name, *value, result.options); !error.empty()) return invalid(error);
    }
    // Run once everything is applied, so the verdict on the combined settings does not depend on
    // the order of the options.
    if (const auto problem = settingsProblem(result.options.recording); !problem.empty()) {
        return invalid(std::string(problem));
    }
    // The only place that sets Run, so the station starts only after every check has passed.
    result.outcome = ParsedStationCommandLine::Outcome::Run;
    return result;
}

// Two fixed texts with the --format line between them, chosen by the same kFlacRecording that
// apply tests, so the help does not offer a format the parser would refuse. The exit statuses at
// the end describe main's return values and must change with them.
std::string stationUsage() {
    return R"usage(Usage: brimvale-station [--folder DIR] [--minutes N] [--format flac|wav] [--record cleaned|both]
                        [--mode MODE] [--feedback 0-100] [--volume 0-100] [--canceller standard|tracking]
                        [--keep-days N] [--keep-gb N] [--events [--event-db N] [--event-before S] [--event-after S]]

Runs the live program without a window: takes the default input, removes the
hum as the program does, plays the result on the default output, and records
what it plays, continuously, in files that start on whole UTC boundaries and
are named by the UTC time of their first sample (2026-12-18T030000Z.flac).
The first file starts at once and ends on the next boundary. Beside the
recordings it keeps a log per UTC day (brimvale-2026-12-18.csv) and, when a
file closes, its spectrogram (the same name, .png). Each event is also one
line on standard error. SIGTERM or SIGINT (Ctrl+C) closes the current file
and ends it.

Recording:
  --folder DIR      where recordings and logs go; made if missing
                    (default ~/brimvale-recordings)
  --minutes N       file length in minutes: 1, 5, 10, 15, 30, 60 or 1440 (default 60)
)usage" +
           std::string(kFlacRecording
                           ? "  --format FORMAT   flac (lossless, default) or wav (Broadcast "
                             "Wave with its bext chunk)\n"
                           : "  --format FORMAT   wav (Broadcast Wave with its bext chunk), "
                             "the only format of this build\n") +
           R"usage(  --record WHAT     cleaned: the cleaned sound, one channel (default);
                    both: two channels, left the input before cancelling, right the cleaned sound
  --keep-days N     delete recordings older than N days (only Brimvale's own, oldest first)
  --keep-gb N       keep the recordings within N gigabytes (oldest deleted first)

Event clips (off unless --events):
  --events          save a clip when the input rises over its recent level
  --event-db N      the rise, in dB over the median of the last minute (default 10)
  --event-before S  seconds before the rise in the clip (default 30)
  --event-after S   seconds after it (default 30)

Processing (as the program's panel):
  --mode MODE       hum60, hum50, straight (default), double or half
  --feedback N      hum modes: how strongly the hum estimate is averaged, 0-100 (default 50)
  --volume N        hum modes: output gain, 0.3 dB per step from 0 dB to +30 dB (default 0)
  --canceller NAME  hum modes: standard (default; also "specified") or tracking

Faults: a lost sound stream goes on as silence in the recording, its span in
the log; a full disk, a missing folder or a refused write pause recording
(live sound goes on) and it resumes by itself in a new file within 10 s.

Exit status: 0 after SIGTERM or SIGINT, 1 when the sound devices or the
folder cannot be used, 2 for a bad option.
)usage";
}

}  // namespace brimvale
