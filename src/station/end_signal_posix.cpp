#include <pthread.h>
#include <signal.h>

#include "end_signal.h"

namespace brimvale {
namespace {

sigset_t endSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

}  // namespace

// Blocked here, before any thread starts, so every thread inherits the block
// and the signals reach sigwait below only.
void takeEndSignals() {
    const sigset_t signals = endSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

std::string waitForEndSignal() {
    const sigset_t signals = endSignals();
    int signal = 0;
    sigwait(&signals, &signal);
    return signal == SIGINT ? "SIGINT" : signal == SIGHUP ? "SIGHUP" : "SIGTERM";
}

void endSignalHandled() {}

}  // namespace brimvale
