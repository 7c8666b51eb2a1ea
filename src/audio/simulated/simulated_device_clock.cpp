// The simulated device's clock and what it drives: the capture source, ticks
// stepped or running free, the held pump, the playback sink and the state read
// by checks.

#include <algorithm>
#include <utility>

#include "simulated_device.h"

namespace brimvale {

// --- Capture source ---

void SimulatedDevice::setCaptureSource(CaptureSource source) {
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
}

// The samples move into the lambda, which owns them from then on. Positions past the end read as
// silence: with 3 samples, index 2 gives the last one and index 3 gives zero.
void SimulatedDevice::setCaptureSamples(std::vector<Sample> samples) {
    setCaptureSource([samples = std::move(samples)](std::uint64_t index) {
        return index < samples.size() ? samples[std::size_t(index)] : Sample{0};
    });
}

// --- Clock ---

void SimulatedDevice::captureTick(std::uint64_t) {
    // The position stays put until the first start, then moves with each tick while capture is
    // open. A stop lasting 2 ticks therefore leaves a gap of 2 * kBlockSamples source samples
    // before the next filled buffer.
    if (!captureOpen_ || !captureEverStarted_) return;
    if (captureStarted_) {
        if (BufferHeader* filled = captureQueue_.pop()) {
            for (int i = 0; i < kBlockSamples; ++i) {
                filled->data[i] = source_ ? source_(captureIndex_ + std::uint64_t(i)) : Sample{0};
            }
            filled->queueState.store(kHeaderDone, std::memory_order_relaxed);
        } else {
            // With no buffer queued the block is lost, not delayed: the position below still
            // advances, so later buffers keep their place in time.
            ++droppedCaptureTicks_;
        }
    }
    captureIndex_ += kBlockSamples;
}

// Capture on a clock of its own: what it has recorded by the end of this tick
// at its own rate, handed over in fragments as the burst rhythm lets them go.
void SimulatedDevice::clockedCaptureTick(std::uint64_t now) {
    if (!captureOpen_ || !captureStarted_) return;
    const Options::CaptureClock& clock = *options_.captureClock;
    const double rate = 1.0 + clock.ppm * 1e-6;
    // Elapsed time is worked out from the start tick instead of being added up tick by tick, so
    // rounding in the rate does not build up.
    auto elapsed = (now - captureStartTick_) * std::uint64_t{kBlockSamples};
    // Rounding down to whole burst periods holds samples back until the next burst: with a period
    // of 1000, 2500 elapsed samples count as 2000.
    if (clock.burstPeriodSamples > 0) elapsed -= elapsed % clock.burstPeriodSamples;
    const std::size_t size = fragment_.size();
    const auto recorded = static_cast<std::uint64_t>(double(elapsed) * rate);
    // recorded / size is the total due since the start, and the loop delivers what is still
    // missing. With fragments of 480 samples and 1000 recorded, 2 are due in all; the third waits
    // until 1440 are recorded.
    for (; fragmentsDelivered_ < recorded / size; ++fragmentsDelivered_) {
        for (std::size_t i = 0; i < size; ++i) {
            fragment_[i] = source_ ? source_(captureIndex_ + i) : Sample{0};
        }
        // Dividing by kSampleRate * rate turns a count of samples on the capture clock back into
        // seconds on the tick clock, the scale that secondsOf(now) uses.
        const double firstTime = secondsOf(captureStartTick_) +
                                 double(fragmentsDelivered_ * size) / (double(kSampleRate) * rate);
        input_->take(fragment_.data(), size, firstTime, secondsOf(now));
        captureIndex_ += size;
    }
}

// Gives the time at which a tick ends, so the block of tick n spans secondsOf(n - 1) to
// secondsOf(n).
double SimulatedDevice::secondsOf(std::uint64_t tick) noexcept {
    return double(tick) * double(kBlockSamples) / double(kSampleRate);
}

// Moves capture and then playback on by one block under a single lock. The result is the value
// that waitForPump() should wait for, or 0 when there is no event to wait for.
std::uint64_t SimulatedDevice::tick() {
    std::lock_guard lock(mutex_);
    const std::uint64_t now = ticks_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (input_) {
        clockedCaptureTick(now);
    } else {
        captureTick(now);
    }

    if (!playbackOpen_) return 0;
    return playbackTick(now);
}

// One block of output: the whole front buffer, each being one block, or
// silence; a finished buffer goes to the relay as on a live stream.
std::uint64_t SimulatedDevice::playbackTick(std::uint64_t now) {
    if (markPending_ && !paused_) {
        // This tick's block began playing at the end of the last one.
        startMark_.set(secondsOf(now - 1));
        markPending_ = false;
    }
    const BufferHeader* finished = nullptr;
    bool posted = false;
    // A paused tick leaves the queue untouched, so the buffers in it are still there to play after
    // a restart.
    if (paused_) {
        output_.fill(Sample{0});
    } else {
        playbackQueue_.play(output_.data(), output_.size(),
                            [&](BufferHeader& done, std::size_t, std::int64_t samplesPlayed) {
                                finished = &done;
                                // False: the event thread's queue is full, the event is lost.
                                posted = relay_.post(done, samplesPlayed);
                            });
    }
    // Blocks and samples are appended together, so entry i of playedBlocks_ matches the samples
    // starting at i * output_.size(). Once the sink is full, only playedTicks_ goes on counting.
    if (playedBlocks_.size() < options_.sinkCapacityTicks) {
        playedBlocks_.push_back(PlayedBlock{now, finished});
        playedSamples_.insert(playedSamples_.end(), output_.begin(), output_.end());
    }
    ++playedTicks_;
    if (!posted) return 0;
    ++posted_;
    return held_ ? 0 : posted_;
}

// Waits until as many events are settled as had been posted at the tick, counting those dropped by
// a close. The other conditions end the wait where the event may not be handled soon or at all.
void SimulatedDevice::waitForPump(std::uint64_t target) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        return handled_ + discarded_ >= target || held_ || !playbackOpen_ || freeRunStopping_;
    });
}

void SimulatedDevice::advance(int ticks) {
    for (int i = 0; i < ticks; ++i) {
        if (const std::uint64_t target = tick(); target != 0) waitForPump(target);
    }
}

void SimulatedDevice::startFreeRun(std::chrono::microseconds tickPeriod) {
    std::lock_guard lock(mutex_);
    // A second start leaves the running thread and its period as they are.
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
    // The join happens without the lock, because the running loop needs mutex_ to see the flag and
    // leave.
    freeRunner_.join();
    std::lock_guard lock(mutex_);
    freeRunStopping_ = false;
}

void SimulatedDevice::freeRun(std::chrono::microseconds tickPeriod) {
    auto nextTick = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (tickPeriod.count() > 0) {
                // Deadlines add up from the start instead of from the end of the last tick, so a
                // late tick is caught up and the average rate holds.
                nextTick += tickPeriod;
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

std::uint64_t SimulatedDevice::ticks() const noexcept {
    return ticks_.load(std::memory_order_relaxed);
}

// --- Holding the pump back ---

void SimulatedDevice::holdPump() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void SimulatedDevice::releasePump() {
    std::unique_lock lock(mutex_);
    held_ = false;
    changed_.notify_all();
    // A free-running clock keeps posting, so only a stepped device waits here for the backlog to
    // be handled.
    if (freeRunner_.joinable()) return;
    const std::uint64_t target = posted_;
    changed_.wait(lock, [&] { return handled_ + discarded_ >= target || held_ || !playbackOpen_; });
}

void SimulatedDevice::deliverBlockDone(PlaybackStream* stream, StreamMessage message,
                                       std::uintptr_t instance, std::uintptr_t param1,
                                       std::uintptr_t param2) {
    auto& device = *reinterpret_cast<SimulatedDevice*>(instance);
    PlaybackCallback callback = nullptr;
    std::uintptr_t userInstance = 0;
    {
        std::unique_lock lock(device.mutex_);
        device.changed_.wait(lock, [&] { return !device.held_ || !device.playbackOpen_; });
        // A close has begun: this event is one of those still queued, dropped.
        if (!device.playbackOpen_) return;
        callback = device.callback_;
        // Both are copied under the lock so that the callback can run without it and call back
        // into the device.
        userInstance = device.instance_;
    }
    if (callback != nullptr) callback(stream, message, userInstance, param1, param2);
    {
        std::lock_guard lock(device.mutex_);
        // Counted after the callback returns, so a waiter finds its work finished, such as buffers
        // written again.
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

// Tick numbers are not reset: blocks recorded after this carry on from the current ticks_.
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
    std::vector<const BufferHeader*> headers;
    playbackQueue_.forEach([&](const BufferHeader* header) { headers.push_back(header); });
    return headers;
}

std::vector<const BufferHeader*> SimulatedDevice::captureQueue() const {
    std::lock_guard lock(mutex_);
    return captureQueue_.list();
}

std::uint64_t SimulatedDevice::droppedCaptureTicks() const {
    std::lock_guard lock(mutex_);
    return droppedCaptureTicks_;
}

// Counts the events the relay accepted; one lost to a full queue is not included.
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

int SimulatedDevice::closedNotifications() const {
    std::lock_guard lock(mutex_);
    return closedNotifications_;
}

}  // namespace brimvale
