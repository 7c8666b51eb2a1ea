#pragma once
// Removes the temporary output file when the processor is interrupted (Ctrl+C,
// a hang-up, kill), so that an interrupted run leaves nothing behind.

#include <signal.h>

namespace brimvale {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP. Call once from main.
void installInterruptCleanup() noexcept;

// The file to remove on interruption, or nullptr for none. Not reentrant: one
// temporary file at a time.
void setInterruptCleanupPath(const char* path) noexcept;

// Holds back the cleanup signals while it lives, so that a file can be made
// and named for cleanup as one step; a signal that came meanwhile is acted on
// when it ends.
class InterruptsHeld {
public:
    InterruptsHeld() noexcept;
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t previous_;
};

}  // namespace brimvale
