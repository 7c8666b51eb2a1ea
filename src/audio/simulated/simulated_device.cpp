/*
 * Answers the stream operations of an in-memory sound card and logs the answers. The two nested
 * stream classes only forward to the device, where an operation takes the lock, uses up an armed
 * failure if one is due, otherwise does its work, and records the result. Opening and closing
 * playback spell these steps out themselves, because they call user code or join a thread and must
 * let go of the lock for that. Written buffers wait in playbackQueue_, and capture buffers in
 * captureQueue_ or, with a capture clock, in input_.
 */
#include "simulated_device.h"

#include <algorithm>
#include <utility>

#include "audio/buffer_header_rules.h"

namespace brimvale {

// The handle a caller gets from openPlayback. The device makes it once and hands out the same
// object at each open, so a call after close still reaches the device and is answered with
// InvalidHandle.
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
    StreamResult write(BufferHeader& header) noexcept override {
        return device_.writePlayback(header);
    }
    StreamResult close() noexcept override { return device_.closePlayback(true); }

private:
    SimulatedDevice& device_;
};

// The capture counterpart, also made once and reused. It keeps nothing but the reference, so
// whether the stream is open is known to the device alone.
class SimulatedDevice::Capture final : public CaptureStream {
public:
    explicit Capture(SimulatedDevice& device) noexcept : device_(device) {}
    StreamResult prepareHeader(BufferHeader& header) noexcept override {
        return device_.prepareCapture(header);
    }
    StreamResult unprepareHeader(BufferHeader& header) noexcept override {
        return device_.unprepareCapture(header);
    }
    StreamResult addBuffer(BufferHeader& header) noexcept override {
        return device_.addCapture(header);
    }
    StreamResult start() noexcept override { return device_.startCapture(); }
    StreamResult stop() noexcept override { return device_.stopCapture(); }
    StreamResult close() noexcept override { return device_.closeCapture(); }

private:
    SimulatedDevice& device_;
};

namespace {

// The simulated card runs at the stream rate only.
bool isStreamFormat(const StreamFormat& format) noexcept {
    return header_rules::isWellFormedFormat(format) && format.samplesPerSecond == kSampleRate;
}

}  // namespace

// --- Construction ---

SimulatedDevice::SimulatedDevice() : SimulatedDevice(Options{}) {}

// The handles are built before most of the device's other members, so their constructors may store
// the reference but not use it.
SimulatedDevice::SimulatedDevice(const Options& options)
    : options_(options),
      playback_(std::make_unique<Playback>(*this)),
      capture_(std::make_unique<Capture>(*this)) {
    log_.reserve(options_.logCapacity);
    // input_ exists only with a capture clock, and the capture operations choose their path by
    // testing it. It is declared after the counters and the start mark it is given, so it is
    // destroyed before them.
    if (options_.captureClock) {
        input_ = std::make_unique<CaptureInput>(captureCounters_, &startMark_, kSampleRate);
        // A fragment size of 0 becomes 1, so the buffer is never empty.
        fragment_.resize(std::max<std::size_t>(options_.captureClock->fragmentSamples, 1));
    }
}

// The free run ends first, so its ticks do not run on into the closes. Closing a stream that is
// not open just returns InvalidHandle.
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
        // The armed failure is taken before any check, so it is used up even by a call that would
        // have been refused anyway. Starting the relay comes last in the chain, so a refused open
        // leaves no event thread behind.
        StreamResult result = failures_.take(Operation::OpenPlayback);
        if (result == StreamResult::Ok) {
            if (stream == nullptr) {
                result = StreamResult::InvalidParameter;
            } else if (playbackOpen_ || playbackClosing_) {
                // A close lets go of the lock while it stops the relay; until it has finished, the
                // stream still counts as taken.
                result = StreamResult::DeviceError;
            } else if (!isStreamFormat(format)) {
                result = StreamResult::BadFormat;
            } else if (!relay_.start(playback_.get(), &SimulatedDevice::deliverBlockDone,
                                     reinterpret_cast<std::uintptr_t>(this))) {
                result = StreamResult::NoMemory;
            }
        }
        record(Operation::OpenPlayback, nullptr, result);
        if (result != StreamResult::Ok) {
            if (stream != nullptr) *stream = nullptr;
            return result;
        }
        playbackOpen_ = true;
        paused_ = false;
        playbackQueue_.endStreaming();
        playbackCounters_.restartPlaybackCounts();
        callback_ = callback;
        instance_ = instance;
        deliveredInstance = instance;
        *stream = playback_.get();
    }
    // Nothing is queued yet, so no BlockDone can run beside this.
    if (callback != nullptr) {
        // Called without the lock, so the callback may use the stream at once: a write from here
        // takes mutex_ itself.
        callback(playback_.get(), StreamMessage::Opened, deliveredInstance, 0, 0);
    }
    std::lock_guard lock(mutex_);
    ++openedNotifications_;
    return StreamResult::Ok;
}

StreamResult SimulatedDevice::openCapture(CaptureStream** stream,
                                          const StreamFormat& format) noexcept {
    std::lock_guard lock(mutex_);
    StreamResult result = failures_.take(Operation::OpenCapture);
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
    // This only forgets the links and gives nothing back; closeCapture has already emptied the
    // queue.
    captureQueue_ = {};
    captureIndex_ = 0;
    *stream = capture_.get();
    return StreamResult::Ok;
}

// --- Failures ---

void SimulatedDevice::failNext(Operation operation, StreamResult result, int skipCalls) {
    std::lock_guard lock(mutex_);
    failures_.failNext(operation, result, skipCalls);
}

// --- Log ---

void SimulatedDevice::record(Operation operation, const BufferHeader* header,
                             StreamResult result) noexcept {
    // The size is checked against the reserved capacity, so push_back does not reallocate. With a
    // capacity of 2, a third call adds only to logOverflow_.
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
    // Clearing a vector keeps its storage, so logging still does not allocate afterwards.
    log_.clear();
    logOverflow_ = 0;
}

std::string_view SimulatedDevice::operationName(Operation operation) noexcept {
    return simulatedOperationName(operation);
}

// --- Stream operations ---

template <typename Body>
StreamResult SimulatedDevice::call(Operation operation, const BufferHeader* header,
                                   Body&& body) noexcept {
    // The body runs with mutex_ held and must not lock it again. An armed failure takes the body's
    // place, so the stream's state and the header stay as they were, and it comes before the
    // body's own InvalidHandle.
    std::lock_guard lock(mutex_);
    StreamResult result = failures_.take(operation);
    if (result == StreamResult::Ok) result = body();
    record(operation, header, result);
    return result;
}

StreamResult SimulatedDevice::prepare(bool open, BufferHeader& header) noexcept {
    if (!open) return StreamResult::InvalidHandle;
    return header_rules::prepare(header);
}

StreamResult SimulatedDevice::unprepare(bool open, BufferHeader& header) noexcept {
    if (!open) return StreamResult::InvalidHandle;
    return header_rules::unprepare(header);
}

// The clock moves whole blocks.
bool SimulatedDevice::isWholeBlock(const BufferHeader& header) noexcept {
    // A header without data passes here and is left to the step that follows. Otherwise the length
    // must match exactly; a shorter buffer is refused as well.
    return header.data == nullptr || header.bufferLength == kBlockBytes;
}

StreamResult SimulatedDevice::enqueue(bool open, HeaderQueue& queue,
                                      BufferHeader& header) noexcept {
    if (!open) return StreamResult::InvalidHandle;
    if (!isWholeBlock(header)) return StreamResult::InvalidParameter;
    // Only a header the rules accept is linked in; a refused one must not reach push, which
    // overwrites its next field.
    if (const StreamResult result = header_rules::markQueued(header); result != StreamResult::Ok) {
        return result;
    }
    queue.push(header);
    return StreamResult::Ok;
}

// Gives the buffers back front first. Each is unlinked before it is given back, so the queue no
// longer depends on a header its owner may use again.
void SimulatedDevice::giveBack(HeaderQueue& queue) noexcept {
    while (BufferHeader* header = queue.pop()) header_rules::giveBack(*header);
}

StreamResult SimulatedDevice::pausePlayback() noexcept {
    return call(Operation::PausePlayback, nullptr, [this] {
        if (!playbackOpen_) return StreamResult::InvalidHandle;
        paused_ = true;
        // The silence that follows is no gap.
        playbackQueue_.endStreaming();
        return StreamResult::Ok;
    });
}

StreamResult SimulatedDevice::restartPlayback() noexcept {
    return call(Operation::RestartPlayback, nullptr, [this] {
        if (!playbackOpen_) return StreamResult::InvalidHandle;
        paused_ = false;
        // The restart only leaves this flag; it does not set startMark_ itself.
        markPending_ = true;
        playbackCounters_.restartPlaybackCounts();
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
    return call(Operation::WritePlayback, &header, [&] {
        if (!playbackOpen_) return StreamResult::InvalidHandle;
        // The length is checked here because the playback queue is reached directly, not through
        // enqueue.
        if (!isWholeBlock(header)) return StreamResult::InvalidParameter;
        return playbackQueue_.write(header);
    });
}

// Closes in stages: mark the stream closed under the lock, stop the relay without it, settle the
// buffers and counts under it again, then call the callback without it. Holding the lock while
// stopping could deadlock, as a callback still running may be waiting for it in a write.
StreamResult SimulatedDevice::closePlayback(bool notify) noexcept {
    PlaybackCallback callback = nullptr;
    std::uintptr_t instance = 0;
    {
        std::lock_guard lock(mutex_);
        StreamResult result = failures_.take(Operation::ClosePlayback);
        if (result == StreamResult::Ok && !playbackOpen_) result = StreamResult::InvalidHandle;
        // The destructor's close of a stream that is not open stays out of the log; a caller's
        // failed close is logged.
        if (notify || result == StreamResult::Ok) record(Operation::ClosePlayback, nullptr, result);
        // An armed failure returns here with the stream still open and its callback in place, so
        // the close can be tried again.
        if (result != StreamResult::Ok) return result;
        // From here the clock posts nothing more, a running event's writes are
        // refused, held events are let go to be discarded, and waiters stop waiting.
        playbackOpen_ = false;
        playbackClosing_ = true;
        callback = callback_;
        instance = instance_;
    }
    changed_.notify_all();
    // The event thread finishes the event it is running and is joined; events
    // still in its queue are dropped. No event can start after this.
    relay_.stop();
    {
        std::lock_guard lock(mutex_);
        playbackQueue_.giveBackAll();
        // Neither count is reset by an open, so this is the total over all closes and is assigned,
        // not added. With 10 posted and 7 handled it becomes 3, and if the next stream handles all
        // of its 5, 15 less 12 is 3 again.
        discarded_ = posted_ - handled_;
        // Cleared before Closed is delivered, so an open made from that callback is not refused as
        // still closing.
        playbackClosing_ = false;
        held_ = false;
    }
    if (notify && callback != nullptr) {
        callback(playback_.get(), StreamMessage::Closed, instance, 0, 0);
    }
    std::lock_guard lock(mutex_);
    if (notify) ++closedNotifications_;
    // Wakes the waiters a second time, since the discarded count and the end of the hold were set
    // after the first.
    changed_.notify_all();
    return StreamResult::Ok;
}

StreamResult SimulatedDevice::prepareCapture(BufferHeader& header) noexcept {
    return call(Operation::PrepareCaptureHeader, &header, [&] {
        // A closed stream skips input_ and falls through to the plain path, which answers
        // InvalidHandle.
        if (input_ && captureOpen_) return input_->prepareHeader(header);
        return prepare(captureOpen_, header);
    });
}

StreamResult SimulatedDevice::unprepareCapture(BufferHeader& header) noexcept {
    return call(Operation::UnprepareCaptureHeader, &header, [&] {
        if (input_ && captureOpen_) return input_->unprepareHeader(header);
        return unprepare(captureOpen_, header);
    });
}

StreamResult SimulatedDevice::addCapture(BufferHeader& header) noexcept {
    return call(Operation::AddCaptureBuffer, &header, [&] {
        if (input_ && captureOpen_) {
            // input_ bypasses enqueue, so the whole-block rule is applied here to hold on both
            // paths.
            if (!isWholeBlock(header)) return StreamResult::InvalidParameter;
            return input_->addBuffer(header);
        }
        return enqueue(captureOpen_, captureQueue_, header);
    });
}

StreamResult SimulatedDevice::startCapture() noexcept {
    return call(Operation::StartCapture, nullptr, [this] {
        if (!captureOpen_) return StreamResult::InvalidHandle;
        captureStarted_ = true;
        captureEverStarted_ = true;
        if (input_) {
            const std::uint64_t now = ticks_.load(std::memory_order_relaxed);
            input_->start(secondsOf(now));
            // The start tick and the fragment count are set together, so fragments are counted
            // from this start. Starting again sets both anew.
            captureStartTick_ = now;
            fragmentsDelivered_ = 0;
        }
        return StreamResult::Ok;
    });
}

// Buffers in captureQueue_ stay queued through a stop and are there for the next start; closing
// gives them back.
StreamResult SimulatedDevice::stopCapture() noexcept {
    return call(Operation::StopCapture, nullptr, [this] {
        if (!captureOpen_) return StreamResult::InvalidHandle;
        captureStarted_ = false;
        if (input_) input_->stop();
        return StreamResult::Ok;
    });
}

StreamResult SimulatedDevice::closeCapture() noexcept {
    return call(Operation::CloseCapture, nullptr, [this] {
        if (!captureOpen_) return StreamResult::InvalidHandle;
        captureOpen_ = false;
        captureStarted_ = false;
        // With a capture clock this queue is empty, because addCapture passed the buffers to
        // input_, which gives them back below.
        giveBack(captureQueue_);
        if (input_) {
            input_->stop();
            input_->giveBackAll();
        }
        return StreamResult::Ok;
    });
}

}  // namespace brimvale
