#pragma once
// Sends the process's standard error to /dev/null for the life of the object,
// to keep PortAudio's and ALSA's device-probing chatter off the user's terminal.
// Only around calls that probe devices: anything else written meanwhile is lost.

namespace brimvale {

class QuietStderr {
public:
    QuietStderr() noexcept;
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace brimvale
