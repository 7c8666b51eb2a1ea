#include "interrupt_cleanup.h"

#include <limits.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <initializer_list>

namespace brimvale {
namespace {

// Only async-signal-safe state: a fixed buffer and a flag that says it is whole.
char cleanupPath[PATH_MAX];
volatile std::sig_atomic_t cleanupPathSet = 0;

extern "C" void removeAndDie(int signalNumber) {
    if (cleanupPathSet) ::unlink(cleanupPath);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);  // end as the signal would have, exit status included
}

}  // namespace

void installInterruptCleanup() noexcept {
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        if (std::signal(s, removeAndDie) == SIG_IGN) std::signal(s, SIG_IGN);
    }
}

void setInterruptCleanupPath(const char* path) noexcept {
    cleanupPathSet = 0;
    if (path == nullptr || std::strlen(path) >= sizeof cleanupPath) return;
    std::strcpy(cleanupPath, path);
    cleanupPathSet = 1;
}

InterruptsHeld::InterruptsHeld() noexcept {
    sigset_t held;
    sigemptyset(&held);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

InterruptsHeld::~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace brimvale
