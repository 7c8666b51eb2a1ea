#include <pthread.h>
#include <sched.h>

#include "audio_thread_priority.h"

namespace brimvale {
namespace {

// A modest real-time priority: above ordinary work so a loaded machine does
// not make us late, below the audio server's own threads.
constexpr int kEventThreadPriority = 10;

}  // namespace

bool enterAudioPriority() noexcept {
    sched_param param{};
    param.sched_priority = kEventThreadPriority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

// The thread ends with its scheduling; nothing is held on its behalf.
void leaveAudioPriority() noexcept {}

}  // namespace brimvale
