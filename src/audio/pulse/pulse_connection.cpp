#include "pulse_connection.h"

#include <pthread.h>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop-api.h>
#include <pulse/proplist.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <sched.h>

#include <algorithm>

#include "pulse_identity.h"

namespace brimvale {

PulseConnection::PulseConnection() noexcept : mainloop_(pa_threaded_mainloop_new()) {
    if (mainloop_ != nullptr) pa_threaded_mainloop_set_name(mainloop_, "brimvale-pulse");
}

PulseConnection::~PulseConnection() {
    if (mainloop_ == nullptr) return;
    if (running_) {
        {
            const Lock lock(*this);
            keepTrying_ = false;
            retry_.cancel(*this);
            dropContext();
        }
        pa_threaded_mainloop_stop(mainloop_);
    }
    pa_threaded_mainloop_free(mainloop_);
}

PulseConnection::Lock::Lock(PulseConnection& connection) noexcept
    : mainloop_(connection.mainloop_) {
    pa_threaded_mainloop_lock(mainloop_);
}

PulseConnection::Lock::~Lock() { pa_threaded_mainloop_unlock(mainloop_); }

namespace {

// Below the block-event thread's: the pump's deadline is the tighter one. The
// mainloop thread carries every sample to and from the server, and on a
// loaded machine an ordinary thread can wait a hundred milliseconds for a
// core, long enough for the server's buffer to run dry.
constexpr int kMainloopPriority = 5;

void preferRealtime(pa_threaded_mainloop*, void*) {
    sched_param param{};
    param.sched_priority = kMainloopPriority;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

}  // namespace

bool PulseConnection::connect(std::chrono::milliseconds timeout) noexcept {
    if (mainloop_ == nullptr) return false;
    if (!running_) {
        if (pa_threaded_mainloop_start(mainloop_) < 0) return false;
        running_ = true;
        // Under the lock, like every call on a running mainloop: it adds an event
        // the mainloop thread may run, and free, before this call has returned.
        const Lock lock(*this);
        pa_threaded_mainloop_once_unlocked(mainloop_, &preferRealtime, nullptr);
    }
    const Lock lock(*this);
    if (!startContext()) return false;
    const bool answered = waitUntil(
        [this] { return serverKnown_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); },
        timeout);
    if (!answered || !ready()) {
        dropContext();
        return false;
    }
    keepTrying_ = true;
    return true;
}

bool PulseConnection::ready() const noexcept {
    return context_ != nullptr && serverKnown_ &&
           pa_context_get_state(context_) == PA_CONTEXT_READY;
}

void PulseConnection::signal() noexcept { pa_threaded_mainloop_signal(mainloop_, 0); }

void PulseConnection::wait() noexcept { pa_threaded_mainloop_wait(mainloop_); }

namespace {

struct TimerCall {
    void (*fire)(void*);
    void* user;
};

void onTimer(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* user) {
    // The call's storage lives in the event's own allocation below.
    const TimerCall call = *static_cast<TimerCall*>(user);
    delete static_cast<TimerCall*>(user);
    api->time_free(event);
    call.fire(call.user);
}

}  // namespace

pa_time_event* PulseConnection::startTimer(std::chrono::milliseconds delay, void (*fire)(void*),
                                           void* user) noexcept {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
    auto* call = new (std::nothrow) TimerCall{fire, user};
    if (call == nullptr) return nullptr;
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(delay.count()) * PA_USEC_PER_MSEC);
    pa_time_event* event = api->time_new(api, &when, &onTimer, call);
    if (event == nullptr) delete call;
    return event;
}

void PulseConnection::cancelTimer(pa_time_event* timer) noexcept {
    if (timer == nullptr) return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
    // The call record is freed with the event: the destroy callback owns it.
    api->time_set_destroy(timer, [](pa_mainloop_api*, pa_time_event*, void* user) {
        delete static_cast<TimerCall*>(user);
    });
    api->time_free(timer);
}

PulseConnection::TimeoutFlag::TimeoutFlag(PulseConnection& owner,
                                          std::chrono::milliseconds timeout) noexcept
    : connection(owner) {
    timer = connection.startTimer(timeout, &onFire, this);
    if (timer == nullptr) fired = true;  // no timer, no waiting
}

PulseConnection::TimeoutFlag::~TimeoutFlag() {
    if (!fired) connection.cancelTimer(timer);
}

void PulseConnection::TimeoutFlag::onFire(void* user) noexcept {
    auto* self = static_cast<TimeoutFlag*>(user);
    self->fired = true;
    self->connection.signal();
}

bool PulseConnection::startContext() noexcept {
    dropContext();
    pa_proplist* properties = pulse_identity::applicationProperties();
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_),
                                            stream_identity::kApplicationName, properties);
    pa_proplist_free(properties);
    if (context_ == nullptr) return false;
    wasReady_ = false;
    serverKnown_ = false;
    pa_context_set_state_callback(context_, &onContextState, this);
    // No autospawn: starting a sound server is the desktop's business, not ours.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        dropContext();
        return false;
    }
    return true;
}

void PulseConnection::dropContext() noexcept {
    if (context_ == nullptr) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    serverKnown_ = false;
    connected_.store(false, std::memory_order_release);
}

void PulseConnection::scheduleRetry() noexcept {
    if (keepTrying_) retry_.schedule(*this, &onRetry, this);
}

void PulseConnection::onRetry(void* user) noexcept {
    auto* self = static_cast<PulseConnection*>(user);
    self->retry_.fired();
    if (!self->keepTrying_) return;
    if (!self->startContext()) self->scheduleRetry();
}

void PulseConnection::onContextState(pa_context* context, void* user) noexcept {
    auto* self = static_cast<PulseConnection*>(user);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        // The streams are made once the server has said who it is: the
        // server that comes back after a loss need not be the one that went.
        self->wasReady_ = true;
        pa_operation* asking = pa_context_get_server_info(context, &onServerInfo, self);
        if (asking != nullptr) {
            pa_operation_unref(asking);
            return;
        }
        onServerInfo(context, nullptr, self);
        return;
    }
    if (!PA_CONTEXT_IS_GOOD(state)) {
        self->connected_.store(false, std::memory_order_release);
        if (self->wasReady_ && self->serverKnown_ && self->keepTrying_) {
            self->endpoints_.serverLost();
        }
        self->wasReady_ = false;
        self->serverKnown_ = false;
        // The context is done for; a new one is made on the next try.
        self->scheduleRetry();
    }
    self->signal();
}

void PulseConnection::onServerInfo(pa_context* context, const pa_server_info* info,
                                   void* user) noexcept {
    auto* self = static_cast<PulseConnection*>(user);
    if (context != self->context_ || pa_context_get_state(context) != PA_CONTEXT_READY) return;
    // A server that does not say is taken for the one with the stricter needs.
    self->server_ = info != nullptr && info->server_name != nullptr
                        ? pulseServerNamed(info->server_name)
                        : PulseServerKind::PipewirePulse;
    self->serverKnown_ = true;
    self->connected_.store(true, std::memory_order_release);
    self->retry_.reset();
    if (self->keepTrying_) {
        self->reconnects_.fetch_add(1, std::memory_order_relaxed);
        self->endpoints_.serverReady(context);
    }
    self->signal();
}

}  // namespace brimvale
