#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "end_signal.h"

namespace brimvale {
namespace {

std::atomic<DWORD> gEvent{~DWORD{0}};
std::atomic<bool> gHandled{false};

// The system ends the process as soon as the handler returns for a console
// closing, a logoff or a shutdown, and after 5 s at most: the handler waits
// for the station to close its files, up to 4 s.
BOOL WINAPI onConsoleEvent(DWORD event) {
    gEvent.store(event);
    gEvent.notify_all();
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (!gHandled.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return TRUE;
}

}  // namespace

void takeEndSignals() { SetConsoleCtrlHandler(&onConsoleEvent, TRUE); }

std::string waitForEndSignal() {
    gEvent.wait(~DWORD{0});
    switch (gEvent.load()) {
        case CTRL_C_EVENT: return "Ctrl+C";
        case CTRL_BREAK_EVENT: return "Ctrl+Break";
        case CTRL_CLOSE_EVENT: return "the console closing";
        case CTRL_LOGOFF_EVENT: return "logoff";
        default: return "shutdown";
    }
}

void endSignalHandled() { gHandled.store(true); }

}  // namespace brimvale
