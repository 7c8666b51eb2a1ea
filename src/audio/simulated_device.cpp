/*
 * Runs a playback and a capture stream in memory. Calls on the stream objects put caller-owned
 * buffer headers into two queues, and a tick takes at most one header off each: capture headers
 * are filled from the source, playback headers are copied to the sink and posted to an event
 * thread that runs the user's callback. mutex_ guards the shared state but is released around that
 * callback, which may write buffers again. posted_, handled_ and discarded_ let the ticking thread
 * wait for the callback to catch up. A buffer must be prepared on an open stream before it is
 * queued.
 */
#include "simulated_device.h"

#include <algorithm>
#include <utility>

namespace brimvale {

// The playback interface handed to callers. It holds no state of its own, and close() does not
// destroy it: the device owns it for its whole life, so a later open hands out the same pointer.
// Closing through it asks for the Closed message, unlike the destructor's close.
class SimulatedDevice::Playback final : public PlaybackStream {
public:
    explicit Playback(SimulatedDevice& device) noexcept : device_(device) {}
    StreamResult pause() noexcept override { return device_.pausePlayback(); }
    StreamResult restart() noexcept override { return device_.restartPlayback(); }
    StreamResult prepareHeader(BufferHeader& header) noexcept override {
        return device_.preparePlayback(header);
    }
    StreamResult unprepareHeader(BufferHeader& header) noexcept override {
        return device_.unpreparePlayback(header);
    }
    StreamResult write(BufferHeader& header) noexcept override { return device_.writePlayback(header); }
    StreamResult close() noexcept override { return device_.closePlayback(true); }

private:
    SimulatedDevice& device_;
};

// The capture counterpart. Capture has no callback, so a caller learns that a buffer is filled
// from its queueState turning to kHeaderDone.
class SimulatedDevice::Capture final : public CaptureStream {
public:
    explicit Capture(SimulatedDevice& device) noexcept : device_(device) {}
    StreamResult prepareHeader(BufferHeader& header) noexcept override {
        return device_.prepareCapture(header);
    }
    StreamResult unprepareHeader(BufferHeader& header) noexcept override {
        return device_.unprepareCapture(header);
    }
    StreamResult addBuffer(BufferHeader& header) noexcept override { return device_.addCapture(header); }
    StreamResult start() noexcept override { return device_.startCapture(); }
    StreamResult stop() noexcept override { return device_.stopCapture(); }
    StreamResult close() noexcept override { return device_.closeCapture(); }

private:
    SimulatedDevice& device_;
};

namespace {

// The derived fields must agree as well, so a format with the right rate and width but a wrong
// blockAlign or byte rate is refused.
bool isStreamFormat(const StreamFormat& format) noexcept {
    return format.formatTag == kFormatPcm && format.channels == 1 &&
           format.samplesPerSecond == kSampleRate &&
           format.averageBytesPerSecond == kSampleRate * kBytesPerSample &&
           format.blockAlign == kBytesPerSample && format.bitsPerSample == 16;
}

// Relaxed order is enough between the clock and the stream calls, since both change queueState
// while holding mutex_.
bool isQueued(const BufferHeader& header) noexcept {
    return header.queueState.load(std::memory_order_relaxed) == kHeaderInQueue;
}

}  // namespace

// --- HeaderQueue ---

void SimulatedDevice::HeaderQueue::push(BufferHeader& header) noexcept {
    // The link lives in the header itself, so queueing allocates nothing, but a header can be in
    // one queue once. Pushing it twice would overwrite its link and cut off the headers behind it;
    // enqueue() prevents this with its isQueued() check.
    header.next = nullptr;
    if (back != nullptr) {
        back->next = &header;
    } else {
        front = &header;
    }
    back = &header;
}

BufferHeader* SimulatedDevice::HeaderQueue::pop() noexcept {
    BufferHeader* header = front;
    if (header == nullptr) return nullptr;
    front = header->next;
    // When the last header leaves, back must be cleared too. Otherwise the next push would link
    // the new header to one already handed back, and front would stay null.
    if (front == nullptr) back = nullptr;
    header->next = nullptr;
    return header;
}

// Oldest first, the order in which pop() will return them. The pointers refer to the callers'
// headers, which are not copied.
std::vector<const BufferHeader*> SimulatedDevice::HeaderQueue::list() const {
    std::vector<const BufferHeader*> headers;
    for (const BufferHeader* header = front; header != nullptr; header = header->next) {
        headers.push_back(header);
    }
    return headers;
}

// --- Construction ---

SimulatedDevice::SimulatedDevice() : SimulatedDevice(Options{}) {}

SimulatedDevice::SimulatedDevice(const Options& options)
    : options_(options),
      playback_(std::make_unique<Playback>(*this)),
      capture_(std::make_unique<Capture>(*this)) {
    // Reserving the whole capacity up front lets record(), which is noexcept, append without
    // allocating while a stream call runs.
    log_.reserve(options_.logCapacity);
}

// The clock thread is stopped first so that no tick runs during the closes. Closing a stream that
// is not open just returns InvalidHandle.
SimulatedDevice::~SimulatedDevice() {
    stopFreeRun();
    // Whoever registered the callback may be gone already: no Closed here.
    closePlayback(false);
    closeCapture();
}

// --- Opening ---

StreamResult SimulatedDevice::openPlayback(PlaybackStream** stream, const StreamFormat& format,
                                           PlaybackCallback callback,
                                           std::uintptr_t instance) noexcept {
    std::uintptr_t deliveredInstance = 0;
    {
        std::lock_guard lock(mutex_);
        // An injected failure takes precedence over the checks below, and the event thread is
        // started last, so a refused open leaves no thread running.
        StreamResult result = injectedFailure(Operation::OpenPlayback);
        if (result == StreamResult::Ok) {
            if (stream == nullptr) {
                result = StreamResult::InvalidParameter;
            } else if (playbackOpen_ || playbackClosing_) {
                // A stream still closing counts as open: closePlayback() releases the lock while
                // it stops the event thread, and an open in that gap would start the thread again
                // in the middle of the stop.
                result = StreamResult::DeviceError;
            } else if (!isStreamFormat(format)) {
                result = StreamResult::BadFormat;
            } else if (!events_.start(&SimulatedDevice::deliverBlockDone, playback_.get(),
                                      reinterpret_cast<std::uintptr_t>(this))) {
                result = StreamResult::NoMemory;
            }
        }
        record(Operation::OpenPlayback, nullptr, result);
        if (result != StreamResult::Ok) {
            // A failed open clears the caller's pointer, so a stale stream from an earlier open is
            // not mistaken for a new one.
            if (stream != nullptr) *stream = nullptr;
            return result;
        }
        playbackOpen_ = true;
        paused_ = false;
        playbackQueue_ = {};
        callback_ = callback;
        instance_ = instance;
        deliveredInstance = instance;
        *stream = playback_.get();
    }
    // Nothing is queued yet, so no BlockDone can run beside this.
    if (callback != nullptr) {
        // Opened arrives on the caller's thread, before openPlayback() returns and with the lock
        // released, so the callback may already prepare and write buffers.
        callback(playback_.get(), StreamMessage::Opened, deliveredInstance, 0, 0);
    }
    std::lock_guard lock(mutex_);
    // Counted once the callback has returned, and also when no callback was given.
    ++openedNotifications_;
    return StreamResult::Ok;
}

// Resets the capture state, so the source is read from index 0 again. The position stays there
// until the first startCapture(), however many ticks pass before it.
StreamResult SimulatedDevice::openCapture(CaptureStream** stream, const StreamFormat& format) noexcept {
    std::lock_guard lock(mutex_);
    StreamResult result = injectedFailure(Operation::OpenCapture);
    if (result == StreamResult::Ok) {
        if (stream == nullptr) {
            result = StreamResult::InvalidParameter;
        } else if (captureOpen_) {
            result = StreamResult::DeviceError;
        } else if (!isStreamFormat(format)) {
            result = StreamResult::BadFormat;
        }
    }
    record(Operation::OpenCapture, nullptr, result);
    if (result != StreamResult::Ok) {
        if (stream != nullptr) *stream = nullptr;
        return result;
    }
    captureOpen_ = true;
    captureStarted_ = false;
    captureEverStarted_ = false;
    captureQueue_ = {};
    captureIndex_ = 0;
    *stream = capture_.get();
    return StreamResult::Ok;
}

// --- Failures ---

void SimulatedDevice::failNext(Operation operation, StreamResult result, int skipCalls) {
    std::lock_guard lock(mutex_);
    // One failure can be pending per operation, and a new one replaces it. With skipCalls 2, two
    // calls go through, the third returns the result and the fourth is normal again. Negative
    // values are raised to 0 because a negative count means that nothing is pending.
    failures_[static_cast<int>(operation)] = PendingFailure{std::max(skipCalls, 0), result};
}

void SimulatedDevice::clearFailures() {
    std::lock_guard lock(mutex_);
    for (PendingFailure& failure : failures_) failure = PendingFailure{};
}

// The caller must hold mutex_. This runs before a call's own checks, so a call that is then
// refused for another reason still uses up one of the skipped calls.
StreamResult SimulatedDevice::injectedFailure(Operation operation) noexcept {
    PendingFailure& failure = failures_[static_cast<int>(operation)];
    if (failure.callsToSkip < 0) return StreamResult::Ok;
    if (failure.callsToSkip > 0) {
        --failure.callsToSkip;
        return StreamResult::Ok;
    }
    const StreamResult result = failure.result;
    // Cleared before returning, so the failure strikes once.
    failure = PendingFailure{};
    return result;
}

// --- Log ---

void SimulatedDevice::record(Operation operation, const BufferHeader* header,
                             StreamResult result) noexcept {
    // A full log keeps the earliest calls and counts the rest: with a capacity of 100, 103 calls
    // leave 100 entries and an overflow of 3.
    if (log_.size() < options_.logCapacity) {
        log_.push_back(LoggedCall{operation, header, result});
    } else {
        ++logOverflow_;
    }
}

std::vector<SimulatedDevice::LoggedCall> SimulatedDevice::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::uint64_t SimulatedDevice::logOverflow() const {
    std::lock_guard lock(mutex_);
    return logOverflow_;
}

void SimulatedDevice::clearLog() {
    std::lock_guard lock(mutex_);
    // clear() keeps the reserved storage, so later records still append without allocating.
    log_.clear();
    logOverflow_ = 0;
}

std::string_view SimulatedDevice::operationName(Operation operation) noexcept {
    // There is no default case, so a compiler can warn when a new operation has no name here. A
    // value outside the list falls through to the question mark.
    switch (operation) {
        case Operation::OpenPlayback: return "OpenPlayback";
        case Operation::PausePlayback: return "PausePlayback";
        case Operation::RestartPlayback: return "RestartPlayback";
        case Operation::PreparePlaybackHeader: return "PreparePlaybackHeader";
        case Operation::UnpreparePlaybackHeader: return "UnpreparePlaybackHeader";
        case Operation::WritePlayback: return "WritePlayback";
        case Operation::ClosePlayback: return "ClosePlayback";
        case Operation::OpenCapture: return "OpenCapture";
        case Operation::PrepareCaptureHeader: return "PrepareCaptureHeader";
        case Operation::UnprepareCaptureHeader: return "UnprepareCaptureHeader";
        case Operation::AddCaptureBuffer: return "AddCaptureBuffer";
        case Operation::StartCapture: return "StartCapture";
        case Operation::StopCapture: return "StopCapture";
        case Operation::CloseCapture: return "CloseCapture";
    }
    return "?";
}

// --- Stream operations ---

template <typename Body>
StreamResult SimulatedDevice::call(Operation operation, const BufferHeader* header,
                                   Body&& body) noexcept {
    // The common frame of the stream calls. The body runs with mutex_ held and so must not lock it
    // again. An injected failure skips the body, leaving the device and the header unchanged, and
    // the result is recorded whether the call succeeded or not.
    std::lock_guard lock(mutex_);
    StreamResult result = injectedFailure(operation);
    if (result == StreamResult::Ok) result = body();
    record(operation, header, result);
    return result;
}

// Preparing only sets a flag, and doing it twice is allowed. Any length above zero passes here;
// the exact block size is checked when the buffer is queued.
StreamResult SimulatedDevice::prepare(bool open, BufferHeader& header) noexcept {
    if (!open) return StreamResult::InvalidHandle;
    if (header.data == nullptr || header.bufferLength == 0) return StreamResult::InvalidParameter;
    if (isQueued(header)) return StreamResult::StillQueued;
    header.flags |= kHeaderPrepared;
    return StreamResult::Ok;
}

StreamResult SimulatedDevice::unprepare(bool open, BufferHeader& header) noexcept {
    // A closed stream refuses to unprepare, so callers must do it after the buffers come back but
    // before they close.
    if (!open) return StreamResult::InvalidHandle;
    if (isQueued(header)) return StreamResult::StillQueued;
    header.flags &= ~kHeaderPrepared;
    return StreamResult::Ok;
}

StreamResult SimulatedDevice::enqueue(bool open, HeaderQueue& queue, BufferHeader& header) noexcept {
    if (!open) return StreamResult::InvalidHandle;
    if (header.data == nullptr) return StreamResult::InvalidParameter;
    // The flag survives playing or filling, so a finished buffer can be queued again without
    // preparing it anew.
    if ((header.flags & kHeaderPrepared) == 0) return StreamResult::NotPrepared;
    // Both queues share the header's one state, so this also refuses a header that is waiting in
    // the other queue.
    if (isQueued(header)) return StreamResult::StillQueued;
    // The clock moves whole blocks.
    if (header.bufferLength != kBlockBytes) return StreamResult::InvalidParameter;
    header.queueState.store(kHeaderInQueue, std::memory_order_relaxed);
    queue.push(header);
    return StreamResult::Ok;
}

// Returns buffers that were not played or filled. They are marked done so that their owner can
// reuse them, but no event is posted and their samples are left as they were.
void SimulatedDevice::giveBack(HeaderQueue& queue) noexcept {
    while (BufferHeader* header = queue.pop()) {
        header->queueState.store(kHeaderDone, std::memory_order_relaxed);
    }
}

StreamResult SimulatedDevice::pausePlayback() noexcept {
    return call(Operation::PausePlayback, nullptr, [this] {
        if (!playbackOpen_) return StreamResult::InvalidHandle;
        // The queue is kept. Ticks go on and put silence in the sink until a restart, and finish
        // no buffer meanwhile.
        paused_ = true;
        return StreamResult::Ok;
    });
}

StreamResult SimulatedDevice::restartPlayback() noexcept {
    return call(Operation::RestartPlayback, nullptr, [this] {
        if (!playbackOpen_) return StreamResult::InvalidHandle;
        paused_ = false;
        return StreamResult::Ok;
    });
}

StreamResult SimulatedDevice::preparePlayback(BufferHeader& header) noexcept {
    return call(Operation::PreparePlaybackHeader, &header,
                [&] { return prepare(playbackOpen_, header); });
}

StreamResult SimulatedDevice::unpreparePlayback(BufferHeader& header) noexcept {
    return call(Operation::UnpreparePlaybackHeader, &header,
                [&] { return unprepare(playbackOpen_, header); });
}

StreamResult SimulatedDevice::writePlayback(BufferHeader& header) noexcept {
    // The callback can call this to queue its finished buffer again, because deliverBlockDone()
    // holds no lock while the callback runs.
    return call(Operation::WritePlayback, &header,
                [&] { return enqueue(playbackOpen_, playbackQueue_, header); });
}

// Closes in three steps: refuse new work under the lock, stop the event thread without it, then
// settle the queue and the counters under it again. playbackClosing_ covers the gap between the
// first and the last step.
StreamResult SimulatedDevice::closePlayback(bool notify) noexcept {
    PlaybackCallback callback = nullptr;
    std::uintptr_t instance = 0;
    {
        std::lock_guard lock(mutex_);
        StreamResult result = injectedFailure(Operation::ClosePlayback);
        if (result == StreamResult::Ok && !playbackOpen_) result = StreamResult::InvalidHandle;
        // The destructor's close is logged only if it really closed something, so an already
        // closed stream gains no extra entry.
        if (notify || result == StreamResult::Ok) record(Operation::ClosePlayback, nullptr, result);
        if (result != StreamResult::Ok) return result;
        // From here the clock posts nothing more, a running event's writes are
        // refused, held events are let go to be discarded, and waiters stop waiting.
        playbackOpen_ = false;
        playbackClosing_ = true;
        callback = callback_;
        instance = instance_;
    }
    // Wakes an event parked by holdPump(), which must leave before the event thread can be joined.
    // The lock is released by now because a running event needs it to finish.
    changed_.notify_all();
    // The event thread finishes the event it is running and is joined; events
    // still in its queue are dropped. No event can start after this.
    events_.stop();
    {
        std::lock_guard lock(mutex_);
        // Covers the buffers that never played. Those whose event was dropped had already been
        // marked done by their tick.
        giveBack(playbackQueue_);
        // Makes handled_ + discarded_ equal posted_ again, since the counters run on across opens.
        // With 10 posted and 7 handled, 3 are discarded; after a reopen, event 11 is settled once
        // handled_ reaches 8.
        discarded_ = posted_ - handled_;
        playbackClosing_ = false;
        // A hold does not outlast the close, so the next open starts with events flowing.
        held_ = false;
    }
    if (notify && callback != nullptr) {
        // Sent after the event thread has stopped, so no BlockDone can follow Closed.
        callback(playback_.get(), StreamMessage::Closed, instance, 0, 0);
    }
    std::lock_guard lock(mutex_);
    if (notify) ++closedNotifications_;
    changed_.notify_all();
    return StreamResult::Ok;
}

StreamResult SimulatedDevice::prepareCapture(BufferHeader& header) noexcept {
    return call(Operation::PrepareCaptureHeader, &header,
                [&] { return prepare(captureOpen_, header); });
}

StreamResult SimulatedDevice::unprepareCapture(BufferHeader& header) noexcept {
    return call(Operation::UnprepareCaptureHeader, &header,
                [&] { return unprepare(captureOpen_, header); });
}

StreamResult SimulatedDevice::addCapture(BufferHeader& header) noexcept {
    return call(Operation::AddCaptureBuffer, &header,
                [&] { return enqueue(captureOpen_, captureQueue_, header); });
}

StreamResult SimulatedDevice::startCapture() noexcept {
    return call(Operation::StartCapture, nullptr, [this] {
        if (!captureOpen_) return StreamResult::InvalidHandle;
        captureStarted_ = true;
        // Stays set through a later stop, which is what keeps the source position moving while
        // capture is stopped.
        captureEverStarted_ = true;
        return StreamResult::Ok;
    });
}

StreamResult SimulatedDevice::stopCapture() noexcept {
    return call(Operation::StopCapture, nullptr, [this] {
        if (!captureOpen_) return StreamResult::InvalidHandle;
        // Queued buffers stay queued, empty, and are filled after the next start.
        captureStarted_ = false;
        return StreamResult::Ok;
    });
}

StreamResult SimulatedDevice::closeCapture() noexcept {
    return call(Operation::CloseCapture, nullptr, [this] {
        if (!captureOpen_) return StreamResult::InvalidHandle;
        captureOpen_ = false;
        captureStarted_ = false;
        // Buffers still waiting come back done but unfilled.
        giveBack(captureQueue_);
        return StreamResult::Ok;
    });
}

// --- Capture source ---

void SimulatedDevice::setCaptureSource(CaptureSource source) {
    // The new source is asked from the next tick on, at the current position, not from index 0. An
    // empty function gives silence.
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
}

void SimulatedDevice::setCaptureSamples(std::vector<Sample> samples) {
    setCaptureSource([samples = std::move(samples)](std::uint64_t index) {
        return index < samples.size() ? samples[std::size_t(index)] : Sample{0};
    });
}

// --- Clock ---

std::uint64_t SimulatedDevice::tick() {
    std::lock_guard lock(mutex_);
    // fetch_add returns the old count, so with 4 ticks behind it this is tick 5.
    const std::uint64_t now = ticks_.fetch_add(1, std::memory_order_relaxed) + 1;

    if (captureOpen_ && captureEverStarted_) {
        if (captureStarted_) {
            if (BufferHeader* filled = captureQueue_.pop()) {
                for (int i = 0; i < kBlockSamples; ++i) {
                    // The source is called with mutex_ held, once per sample, so a slow source
                    // holds up the stream calls as well as the clock.
                    filled->data[i] = source_ ? source_(captureIndex_ + std::uint64_t(i)) : Sample{0};
                }
                filled->queueState.store(kHeaderDone, std::memory_order_relaxed);
            } else {
                ++droppedCaptureTicks_;
            }
        }
        // Advances even when the block was dropped or capture is stopped, so the source behaves
        // like live sound that passes whether or not it is recorded.
        captureIndex_ += kBlockSamples;
    }

    if (!playbackOpen_) return 0;
    // Null when paused or when the queue is empty. Both count as a tick of silence, and neither
    // posts an event.
    BufferHeader* finished = paused_ ? nullptr : playbackQueue_.pop();
    // Each recorded block adds kBlockSamples samples, silence included, so block i starts at
    // sample i * kBlockSamples.
    if (playedBlocks_.size() < options_.sinkCapacityTicks) {
        playedBlocks_.push_back(PlayedBlock{now, finished});
        if (finished != nullptr) {
            playedSamples_.insert(playedSamples_.end(), finished->data, finished->data + kBlockSamples);
        } else {
            playedSamples_.insert(playedSamples_.end(), std::size_t{kBlockSamples}, Sample{0});
        }
    }
    ++playedTicks_;
    if (finished == nullptr) return 0;

    // Marked done before the event is posted, so that the callback can write the same header again
    // without getting StillQueued.
    finished->queueState.store(kHeaderDone, std::memory_order_relaxed);
    if (!events_.post(finished)) return 0;  // the event thread's queue is full: the event is lost
    // Counted under the lock that deliverBlockDone() takes first, so handled_ cannot get ahead of
    // posted_.
    ++posted_;
    // While the pump is held the event will not be handled, so 0 tells the caller not to wait.
    return held_ ? 0 : posted_;
}

void SimulatedDevice::waitForPump(std::uint64_t target) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        // freeRunStopping_ is included so that stopFreeRun() can join the clock thread even if the
        // callback is slow.
        return handled_ + discarded_ >= target || held_ || !playbackOpen_ || freeRunStopping_;
    });
}

void SimulatedDevice::advance(int ticks) {
    for (int i = 0; i < ticks; ++i) {
        // Waiting after each tick keeps stepping in lockstep with the callback, so a buffer it
        // writes again is queued before the next tick.
        if (const std::uint64_t target = tick(); target != 0) waitForPump(target);
    }
}

void SimulatedDevice::startFreeRun(std::chrono::microseconds tickPeriod) {
    std::lock_guard lock(mutex_);
    if (freeRunner_.joinable()) return;
    freeRunStopping_ = false;
    freeRunner_ = std::thread([this, tickPeriod] { freeRun(tickPeriod); });
}

void SimulatedDevice::stopFreeRun() {
    {
        std::lock_guard lock(mutex_);
        if (!freeRunner_.joinable()) return;
        freeRunStopping_ = true;
    }
    changed_.notify_all();
    freeRunner_.join();
    std::lock_guard lock(mutex_);
    // Reset after the join; left set, it would make later waits in advance() return at once.
    freeRunStopping_ = false;
}

void SimulatedDevice::freeRun(std::chrono::microseconds tickPeriod) {
    auto nextTick = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (tickPeriod.count() > 0) {
                nextTick += tickPeriod;
                // The predicate lets other notifications on changed_ pass without cutting the
                // period short; only a stop ends it early.
                changed_.wait_until(lock, nextTick, [&] { return freeRunStopping_; });
            }
            if (freeRunStopping_) return;
        }
        if (const std::uint64_t target = tick(); target != 0) {
            waitForPump(target);
        } else if (tickPeriod.count() == 0) {
            // Nothing to wait for (paused, starved or held): let others run.
            std::this_thread::yield();
        }
    }
}

// Read without the lock, which is why ticks_ is atomic.
std::uint64_t SimulatedDevice::ticks() const noexcept { return ticks_.load(std::memory_order_relaxed); }

// --- Holding the pump back ---

void SimulatedDevice::holdPump() {
    std::lock_guard lock(mutex_);
    // Events already past the check in deliverBlockDone() still finish; later ones wait there.
    held_ = true;
}

void SimulatedDevice::releasePump() {
    std::unique_lock lock(mutex_);
    held_ = false;
    changed_.notify_all();
    if (freeRunner_.joinable()) return;
    // Taken under the lock, so it covers the events posted during the hold but not those posted
    // afterwards.
    const std::uint64_t target = posted_;
    changed_.wait(lock, [&] { return handled_ + discarded_ >= target || held_ || !playbackOpen_; });
}

void SimulatedDevice::deliverBlockDone(PlaybackStream* stream, StreamMessage message,
                                       std::uintptr_t instance, std::uintptr_t param1,
                                       std::uintptr_t param2) {
    // The event thread was started with the device's address as its instance; the user's own value
    // is put in its place for the callback.
    auto& device = *reinterpret_cast<SimulatedDevice*>(instance);
    PlaybackCallback callback = nullptr;
    std::uintptr_t userInstance = 0;
    {
        std::unique_lock lock(device.mutex_);
        device.changed_.wait(lock, [&] { return !device.held_ || !device.playbackOpen_; });
        // A close has begun: this event is one of those still queued, dropped.
        if (!device.playbackOpen_) return;
        callback = device.callback_;
        userInstance = device.instance_;
    }
    if (callback != nullptr) callback(stream, message, userInstance, param1, param2);
    {
        std::lock_guard lock(device.mutex_);
        ++device.handled_;
    }
    device.changed_.notify_all();
}

// --- Sink ---

std::vector<Sample> SimulatedDevice::playedSamples() const {
    std::lock_guard lock(mutex_);
    return playedSamples_;
}

std::vector<SimulatedDevice::PlayedBlock> SimulatedDevice::playedBlocks() const {
    std::lock_guard lock(mutex_);
    return playedBlocks_;
}

std::uint64_t SimulatedDevice::playedTicks() const {
    std::lock_guard lock(mutex_);
    return playedTicks_;
}

// Clears all three under one lock, so the blocks and samples stay matched even while the clock
// runs free.
void SimulatedDevice::clearSink() {
    std::lock_guard lock(mutex_);
    playedSamples_.clear();
    playedBlocks_.clear();
    playedTicks_ = 0;
}

// --- State ---

bool SimulatedDevice::playbackOpen() const {
    std::lock_guard lock(mutex_);
    return playbackOpen_;
}

bool SimulatedDevice::captureOpen() const {
    std::lock_guard lock(mutex_);
    return captureOpen_;
}

bool SimulatedDevice::playbackPaused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

bool SimulatedDevice::captureStarted() const {
    std::lock_guard lock(mutex_);
    return captureStarted_;
}

std::vector<const BufferHeader*> SimulatedDevice::playbackQueue() const {
    std::lock_guard lock(mutex_);
    return playbackQueue_.list();
}

std::vector<const BufferHeader*> SimulatedDevice::captureQueue() const {
    std::lock_guard lock(mutex_);
    return captureQueue_.list();
}

std::uint64_t SimulatedDevice::droppedCaptureTicks() const {
    std::lock_guard lock(mutex_);
    return droppedCaptureTicks_;
}

std::uint64_t SimulatedDevice::blockEventsPosted() const {
    std::lock_guard lock(mutex_);
    return posted_;
}

std::uint64_t SimulatedDevice::blockEventsHandled() const {
    std::lock_guard lock(mutex_);
    return handled_;
}

int SimulatedDevice::openedNotifications() const {
    std::lock_guard lock(mutex_);
    return openedNotifications_;
}

// Goes up for closes through the stream, with or without a callback, and not for the destructor's.
int SimulatedDevice::closedNotifications() const {
    std::lock_guard lock(mutex_);
    return closedNotifications_;
}

}  // namespace brimvale
