#include <windows.h>

#include "audio_thread_priority.h"

namespace brimvale {
namespace {

// The multimedia class scheduler's task for low-latency audio. Its library
// is loaded at run time: older and stripped-down systems lack it, and the
// thread then falls back to a raised ordinary priority.
using SetTaskFn = HANDLE(WINAPI*)(LPCWSTR task, LPDWORD index);
using RevertTaskFn = BOOL(WINAPI*)(HANDLE task);

thread_local HANDLE schedulerTask = nullptr;

template <typename Fn>
Fn schedulerEntry(const char* name) noexcept {
    HMODULE library = LoadLibraryW(L"avrt.dll");
    if (library == nullptr) return nullptr;
    // Through void(*)() as GetProcAddress's result is meant to be cast.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

}  // namespace

bool enterAudioPriority() noexcept {
    if (const auto setTask = schedulerEntry<SetTaskFn>("AvSetMmThreadCharacteristicsW")) {
        DWORD index = 0;
        schedulerTask = setTask(L"Pro Audio", &index);
    }
    // Also raised directly: the scheduler may be off, and where it is on this
    // stays within the class it gives.
    const bool raised = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
    return schedulerTask != nullptr || raised;
}

void leaveAudioPriority() noexcept {
    if (schedulerTask == nullptr) return;
    if (const auto revert = schedulerEntry<RevertTaskFn>("AvRevertMmThreadCharacteristics")) {
        revert(schedulerTask);
    }
    schedulerTask = nullptr;
}

}  // namespace brimvale
