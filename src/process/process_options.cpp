/*
 * Turns the arguments into a ParsedCommandLine: a first pass looks only for a request for help, a
 * second sorts arguments into file names, flags and options with a value, and checks that need the
 * whole line come last. The first fault found ends the parse with an Invalid result and its
 * message. A repeated option overwrites the earlier one. The file names are copied into the
 * options only once all the checks have passed.
 */
#include "process_options.h"

#include <array>
#include <charconv>
#include <optional>

#include "dsp/buzz_range.h"
#include "dsp/setting_names.h"

namespace brimvale {
namespace {

// Only for messages. The check itself uses kMinBuzzFrequency and kMaxBuzzFrequency, and the usage
// text spells the range out again, so a new range has to be entered in each place.
constexpr const char* kOtherBuzzRange = "20 to 1000";

// off, auto, or a plain decimal frequency within the second series' range.
bool otherBuzz(std::string_view text, ProcessOptions& options) {
    if (text == "off" || text == "auto") {
        options.otherBuzz =
            text == "off" ? ProcessOptions::OtherBuzz::Off : ProcessOptions::OtherBuzz::Auto;
        return true;
    }
    double hz = 0.0;
    const auto* end = text.data() + text.size();
    // from_chars ignores the locale and takes no leading space or plus sign. With the fixed format
    // "1e2" stops at the e, so stop differs from end and the text is refused, as is "75Hz";
    // "75.02" is read to its end.
    const auto [stop, error] = std::from_chars(text.data(), end, hz, std::chars_format::fixed);
    if (text.empty() || error != std::errc{} || stop != end) return false;
    // Written as a negated range test because from_chars also reads "nan": each comparison with it
    // is false, so the negation refuses it, where asking for too low or too high would let it
    // through.
    if (!(hz >= kMinBuzzFrequency && hz <= kMaxBuzzFrequency)) {
        return false;
    }
    // options is written only from here on, so a refused value leaves it as it was.
    options.otherBuzz = ProcessOptions::OtherBuzz::Given;
    options.otherBuzzHz = hz;
    return true;
}

ParsedCommandLine invalid(std::string message) {
    ParsedCommandLine result;
    result.outcome = ParsedCommandLine::Outcome::Invalid;
    result.error = std::move(message);
    return result;
}

}  // namespace

ParsedCommandLine parseProcessCommandLine(std::span<const std::string_view> args) {
    ParsedCommandLine result;
    // The mode has a default in ProcessOptions, so only this flag tells a missing --mode from one
    // that names the default.
    bool modeGiven = false;
    bool optionsEnded = false;
    std::array<std::string_view, 2> files;
    std::size_t fileCount = 0;

    // Help wins over faults elsewhere on the line, as in "--mode nonsense --help", and even
    // "--mode --help" shows it, where the second pass would take it as the mode. After "--" it is
    // a file name.
    for (const std::string_view arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            result.outcome = ParsedCommandLine::Outcome::ShowHelp;
            return result;
        }
    }

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // A lone "-" is taken as a file name, as is an empty argument; after "--" a name may begin
        // with a dash.
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            if (fileCount == files.size()) {
                return invalid("unexpected argument '" + std::string(arg) +
                               "' (give one input and one output file)");
            }
            files[fileCount++] = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--quiet" || arg == "-q") {
            result.options.quiet = true;
            continue;
        }
        if (arg == "--exact") {
            result.options.exact = true;
            continue;
        }

        // Options with a value: "--name value" or "--name=value".
        std::string_view name = arg;
        // An empty optional means that no "=" was seen, while "--mode=" holds an empty value,
        // which is judged by the option's own check and does not take the next argument.
        std::optional<std::string_view> value;
        if (const auto equals = arg.find('='); equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        if (name == "--exact" || name == "--quiet") {
            return invalid(std::string(name) + " takes no value");
        }
        // The name is settled before a value is fetched, so an unknown option is reported as such
        // and not as lacking a value. The last branch below relies on this list: it takes what is
        // not named above it as --feedback or --volume, so a new option needs a branch of its own.
        if (name != "--mode" && name != "--feedback" && name != "--volume" &&
            name != "--canceller" && name != "--other-buzz") {
            return invalid("unknown option '" + std::string(name) + "' (see --help)");
        }
        if (!value) {
            // The next argument is taken whatever it looks like, so "--mode --quiet" reports an
            // unknown mode '--quiet'.
            if (i + 1 == args.size()) return invalid(std::string(name) + " needs a value");
            value = args[++i];
        }
        if (name == "--mode") {
            const auto mode = modeNamed(*value);
            if (!mode) {
                return invalid("--mode: unknown mode '" + std::string(*value) +
                               "' (use hum60, hum50, straight, double or half)");
            }
            result.options.mode = *mode;
            modeGiven = true;
        } else if (name == "--canceller") {
            const auto canceller = cancellerNamed(*value);
            if (!canceller) {
                return invalid("--canceller: unknown canceller '" + std::string(*value) +
                               "' (use standard or tracking)");
            }
            result.options.canceller = *canceller;
        } else if (name == "--other-buzz") {
            if (!otherBuzz(*value, result.options)) {
                return invalid("--other-buzz: '" + std::string(*value) +
                               "' is not off, auto or a frequency from " + kOtherBuzzRange + " Hz");
            }
        } else {
            // Serves both sliders: the conditional below yields a reference to one of the two
            // fields, and the position is stored through it.
            const auto position = sliderPositionNamed(*value);
            if (!position) {
                return invalid(std::string(name) + ": '" + std::string(*value) +
                               "' is not a whole number from 0 to 100");
            }
            (name == "--feedback" ? result.options.feedbackPosition
                                  : result.options.volumePosition) = *position;
        }
    }

    if (fileCount < files.size()) {
        return invalid(fileCount == 0 ? "missing input and output file (see --help)"
                                      : "missing output file (see --help)");
    }
    if (!modeGiven) return invalid("missing --mode (hum60, hum50, straight, double or half)");
    // These pairs are judged after the loop because options may come in any order. "--other-buzz
    // off" passes with each mode, being the same as leaving it out.
    if (result.options.otherBuzz != ProcessOptions::OtherBuzz::Off &&
        !isHumMode(result.options.mode)) {
        return invalid("--other-buzz applies to the hum modes only (hum60, hum50)");
    }
    if (result.options.exact && result.options.canceller == CancellerChoice::Tracking) {
        return invalid(
            "--exact applies to the standard canceller only, not to --canceller tracking");
    }
    result.options.inputPath = files[0];
    result.options.outputPath = files[1];
    result.outcome = ParsedCommandLine::Outcome::Run;
    return result;
}

// The raw string needs its own delimiter, usage, because the text has a closing parenthesis
// followed by a quote in the line on the double mode, which would end a plain one. The ranges,
// defaults and names in it are written by hand and have to follow the parser and ProcessOptions
// when these change.
std::string processUsage() {
    return R"usage(Usage: brimvale-process INPUT OUTPUT.wav --mode MODE [--feedback 0-100] [--volume 0-100]
                        [--canceller standard|tracking] [--other-buzz off|auto|HZ]
                        [--exact] [--quiet]

Runs a recording through the same processing as the live program, block by
block, and writes the result as a 16-bit PCM WAV file at the input's sample
rate and channel count. INPUT may be any file libsndfile reads (WAV, AIFF,
FLAC, Ogg, ...); it is read as signed 16-bit samples. Each channel is
processed on its own.

Modes:
  hum60      remove 60 Hz mains hum and its harmonics (adaptive canceller)
  hum50      remove 50 Hz mains hum and its harmonics
  straight   copy the sound unchanged
  double     octave up: every frequency doubled ("2 F (Squeeky)")
  half       octave down: every frequency halved ("F / 2 (Gruff)")
The hum modes need a sample rate from 8000 to 48000 Hz; their first period
of output (about 20 ms) is silence while the canceller fills its history.
Choose the mode that matches the recording's mains frequency. The canceller
treats anything periodic as hum, so steady tones and held notes fade too.
At high Feedback, in the wrong mode or on a sustained tone its averaged
picture of the hum can feed on itself and grow into a loud screech; its
stability guard stops that within about a tenth of a second, and that
channel then uses at most half the Feedback to the end of the file.

Options:
  --mode MODE       the processing, as above (required)
  --feedback N      hum modes: how strongly the hum estimate is averaged over
                    successive periods, 0-100 (default 50)
  --volume N        hum modes: output gain, 0.3 dB per step from 0 dB at 0 to
                    +30 dB at 100 (default 0)
  --canceller NAME  hum modes: which canceller removes the hum (default standard)
                      standard   the live program's canceller (also called
                                 specified, its earlier name): deepest on the
                                 first harmonics and keeps clicks crisp; it
                                 takes held notes and steady tones away with
                                 the hum and leaves much of a buzz above 1 kHz
                      tracking   follows the drifting mains frequency and
                                 averages one mains period over 8 s (Feedback
                                 sets 0.2 to 15.8 s; a second at first): removes
                                 a buzz up to the top harmonics, leaves held
                                 notes and tones between the harmonics as they
                                 are, and cannot run away; no silence at the
                                 start, most of its depth after about two
                                 seconds and all of it after about 18
  --other-buzz WHAT hum modes: also remove a buzz that is not the mains (a
                    monitor, a display, a switch-mode supply) and its
                    harmonics, by a second tracked series run before the
                    mains canceller, with either canceller (default off)
                      off   only the mains hum
                      auto  find its fundamental (20-1000 Hz, not the mains)
                            in the first 10 s of each channel; a channel
                            where none stands out is left to the mains
                            canceller, and a note says so
                      HZ    its fundamental, e.g. 75.02 (20-1000); it is
                            followed within 1 % (at most 2 Hz) of that
                    It learns as the tracking canceller does, over the time
                    Feedback sets, and leaves tones between its harmonics.
  --exact           hum modes: the canceller's arithmetic exactly as defined,
                    without the stability guard (for comparisons with other
                    implementations); the output can then run away to full
                    scale. Without it the guard is always on, as in the
                    live program.
  --quiet, -q       no progress display
  --help, -h        show this text

The output is written to a temporary file beside OUTPUT and renamed to OUTPUT
only when processing has succeeded; on any error OUTPUT is left as it was.
)usage";
}

}  // namespace brimvale
