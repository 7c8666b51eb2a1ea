/*
 * Turns a parsed command line into a run of processFile and an exit status. Help goes to out,
 * while errors, notes and the percentage share err, so their order on that stream matters.
 */
#include "process_command.h"

#include "process_file.h"
#include "process_options.h"
#include "progress_display.h"

namespace brimvale {
namespace {

constexpr std::string_view kProgramName = "brimvale-process";

}  // namespace

int runProcessCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                      bool errIsTerminal) {
    const ParsedCommandLine parsed = parseProcessCommandLine(args);
    switch (parsed.outcome) {
        case ParsedCommandLine::Outcome::ShowHelp:
            out << processUsage();
            // The stream's state after the write decides the status, so help that set its error
            // state counts as a failure.
            return out ? kExitSuccess : kExitFailure;
        case ParsedCommandLine::Outcome::Invalid:
            err << kProgramName << ": " << parsed.error << '\n';
            return kExitUsage;
        case ParsedCommandLine::Outcome::Run: break;
    }
    ProgressDisplay display(err, errIsTerminal && !parsed.options.quiet);
    const std::string error = processFile(
        parsed.options,
        [&display](std::int64_t done, const RecordingInfo& input) { display.update(done, input); },
        [&err, &parsed](const std::string& note) {
            if (!parsed.options.quiet) err << kProgramName << ": " << note << '\n';
        });
    // Ends the percentage line first, so that an error starts on a line of its own.
    display.finish();
    if (!error.empty()) {
        err << kProgramName << ": " << error << '\n';
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace brimvale
