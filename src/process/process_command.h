#pragma once
// brimvale-process from the command line to the exit status.

#include <ostream>
#include <span>
#include <string_view>

namespace brimvale {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // a file could not be read, processed or written
inline constexpr int kExitUsage = 2;    // the command line was wrong

// Runs the processor with the arguments after the program name. Help goes to
// out; errors, one line each, and progress go to err. Progress is shown only
// when err is a terminal and the input is longer than a minute.
int runProcessCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                      bool errIsTerminal);

}  // namespace brimvale
