#pragma once
// Removes the temporary output file when the processor is interrupted (Ctrl+C,
// a hang-up, kill), so that an interrupted run leaves nothing behind.

namespace brimvale {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP. Call once from main.
void installInterruptCleanup() noexcept;

// The file to remove on interruption, or nullptr for none. Not reentrant: one
// temporary file at a time.
void setInterruptCleanupPath(const char* path) noexcept;

}  // namespace brimvale
