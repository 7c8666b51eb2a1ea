/*
 * Swaps descriptor 2 for /dev/null and back; saved_ stays negative when opening or duplicating
 * fails, and the destructor then leaves stderr alone.
 */
#include "portaudio_quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace brimvale {

QuietStderr::QuietStderr() noexcept {
    // Text buffered earlier must still reach the real target.
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0) ::dup2(null, STDERR_FILENO);
    ::close(null);
}

QuietStderr::~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
}

}  // namespace brimvale
