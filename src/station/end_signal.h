#pragma once
// What ends the station, told to the main thread alone: SIGTERM, SIGINT or
// SIGHUP on Linux; Ctrl+C, Ctrl+Break, the console closing, logoff or
// shutdown on Windows.

#include <string>

namespace brimvale {

// Before any other thread starts: from here on the end is only waited for.
void takeEndSignals();
// Waits for one; returns its name ("SIGTERM", "Ctrl+C", ...).
std::string waitForEndSignal();
// The station has closed its files: where the system waits for that before
// it ends the process (a console closing on Windows), it may go on now.
void endSignalHandled();

}  // namespace brimvale
