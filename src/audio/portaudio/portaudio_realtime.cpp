#include "portaudio_realtime.h"

#include <dirent.h>
#include <pa_linux_alsa.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace brimvale::portaudio_device {
namespace {

constexpr const char* kClientThreadName = "threaded-ml";
// Below the event thread's: the pump's deadline is the tighter one.
constexpr int kClientThreadPriority = 5;

}  // namespace

void preferRealtime(PaStream* stream, PaDeviceIndex device) noexcept {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (info == nullptr) return;
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    if (api != nullptr && api->type == paALSA) PaAlsa_EnableRealtimeScheduling(stream, 1);
}

// Our data passes through the client's threads, so a loaded machine that delays
// them makes the sound drop out just like a late callback.
void preferRealtimeForClientThreads() noexcept {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return;
    while (const dirent* entry = readdir(tasks)) {
        const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (tid <= 0) continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/comm", tid);
        char name[32] = {};
        if (FILE* comm = std::fopen(path, "r")) {
            if (std::fgets(name, sizeof name, comm) == nullptr) name[0] = 0;
            std::fclose(comm);
        }
        if (std::strncmp(name, kClientThreadName, std::strlen(kClientThreadName)) != 0) continue;
        if (sched_getscheduler(tid) != SCHED_OTHER) continue;
        sched_param param{};
        param.sched_priority = kClientThreadPriority;
        sched_setscheduler(tid, SCHED_FIFO, &param);
    }
    closedir(tasks);
}

}  // namespace brimvale::portaudio_device
