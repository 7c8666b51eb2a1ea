#include "capture_input.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "audio/buffer_header_rules.h"

namespace brimvale {

// --- The pump's side ---

StreamResult CaptureInput::prepareHeader(BufferHeader& header) noexcept {
    return header_rules::prepare(header);
}

StreamResult CaptureInput::addBuffer(BufferHeader& header) noexcept {
    // An entry's place is free once the pump has taken its buffer back: by
    // then the entry has been claimed, so the device side no longer uses it.
    const std::uint64_t index = added_.load(std::memory_order_relaxed);
    if (index - retired_ >= kQueueCapacity) return StreamResult::NoMemory;
    if (const StreamResult result = header_rules::markQueued(header); result != StreamResult::Ok) {
        return result;
    }
    Entry& entry = entries_[index % kQueueCapacity];
    entry.header.store(&header, std::memory_order_relaxed);
    entry.length.store(header_rules::samplesOf(header), std::memory_order_relaxed);
    added_.store(index + 1, std::memory_order_release);
    return StreamResult::Ok;
}

StreamResult CaptureInput::unprepareHeader(BufferHeader& header) noexcept {
    const bool next =
        retired_ < added_.load(std::memory_order_relaxed) && queuedAt(retired_) == &header;
    if (header_rules::queued(header) && next && capturing()) {
        std::uint64_t unclaimed = retired_;
        if (nextClaim_.compare_exchange_strong(unclaimed, retired_ + 1,
                                               std::memory_order_acq_rel)) {
            // Its input has not come: silence in its place, and the input,
            // when it comes, goes to the next buffer.
            std::fill_n(header.data, header_rules::samplesOf(header), Sample{0});
            header.queueState.store(kHeaderDone, std::memory_order_relaxed);
            counters_.captureBehind.fetch_add(1, std::memory_order_relaxed);
            ++takenBackUnfilled_;
            spareRun_ = 0;
        } else {
            // The device thread is copying its block in: a few hundred nanoseconds.
            while (header_rules::queued(header)) std::this_thread::yield();
        }
    }
    if (next && !header_rules::queued(header)) {
        ++retired_;
        if (header.queueState.load(std::memory_order_acquire) == kHeaderDone) {
            watchSurplus(header);
        }
    }
    return header_rules::unprepare(header);
}

void CaptureInput::start(double now) noexcept {
    spareRun_ = 0;
    surplusFound_.store(false, std::memory_order_relaxed);
    counters_.samplesCaptured.store(0, std::memory_order_relaxed);
    startTime_.store(now, std::memory_order_relaxed);
    startGeneration_.fetch_add(1, std::memory_order_relaxed);
    if (startMark_ != nullptr) startMark_->clear();  // playback restarts after this
    startPending_.store(startMark_ != nullptr, std::memory_order_relaxed);
    capturing_.store(true, std::memory_order_release);
}

void CaptureInput::resume(double now) noexcept {
    startTime_.store(now, std::memory_order_relaxed);
    startGeneration_.fetch_add(1, std::memory_order_relaxed);
    startPending_.store(startMark_ != nullptr, std::memory_order_relaxed);
}

void CaptureInput::stop() noexcept { capturing_.store(false, std::memory_order_release); }

void CaptureInput::watchSurplus(const BufferHeader& header) noexcept {
    // What waits for the pump now that it has this buffer: input in the ring
    // and buffers already filled.
    std::size_t waiting = ringWaiting_.load(std::memory_order_acquire);
    for (std::uint64_t i = retired_; i < added_.load(std::memory_order_relaxed); ++i) {
        const BufferHeader& ahead = *queuedAt(i);
        if (ahead.queueState.load(std::memory_order_acquire) == kHeaderDone) {
            waiting += header_rules::samplesOf(ahead);
        }
    }
    // A block waiting is the design: the pump reads the block before the one
    // that has just come in. A second one is delay.
    spareRun_ = waiting >= 2 * std::size_t{header_rules::samplesOf(header)} ? spareRun_ + 1 : 0;
    if (spareRun_ >= kSurplusAfterBuffers) {
        surplusFound_.store(true, std::memory_order_release);
        spareRun_ = 0;
    }
}

// --- The device's side ---

int CaptureInput::take(const Sample* input, std::size_t frames, double firstTime,
                       double now) noexcept {
    if (!capturing()) return 0;
    if (const std::uint32_t generation = startGeneration_.load(std::memory_order_relaxed);
        generation != seenGeneration_) {
        // A new start: nothing from before it is kept.
        seenGeneration_ = generation;
        ringCount_ = 0;
        heldCount_ = 0;
        surplusDebt_ = 0;
    }
    if (startPending_.load(std::memory_order_relaxed) &&
        !resolveStart(input, frames, firstTime, now)) {
        return 0;
    }
    if (surplusFound_.exchange(false, std::memory_order_acq_rel)) dropSurplus();
    admit(input, frames);
    const int filled = fillQueued();
    ringWaiting_.store(ringCount_, std::memory_order_release);
    return filled;
}

// Until playback has marked where capture begins, input is held: the mark,
// when it comes, may lie before input that has already arrived. Then what
// reached the device before the mark is skipped, where the device says when
// that was; a time it does not know, or one far off, skips nothing. True when
// capture has begun and input/frames hold what remains to be kept.
bool CaptureInput::resolveStart(const Sample*& input, std::size_t& frames, double firstTime,
                                double now) noexcept {
    std::optional<double> from = startMark_->get();
    const double start = startTime_.load(std::memory_order_relaxed);
    if (!from) {
        if (now - start <= kLongestSkipSeconds) {
            hold(input, frames, firstTime);
            return false;
        }
        from = start;  // playback never began: capture from the start itself
    }
    // The held input first, then this piece, back to back.
    const bool heldTimed = heldCount_ > 0 && !std::isnan(heldFirstTime_);
    if (heldCount_ > 0 && !heldTimed) heldCount_ = 0;  // no time to place it by
    const double beginsAt = heldTimed ? heldFirstTime_ : firstTime;
    const std::size_t total = heldCount_ + frames;
    double early = std::isnan(beginsAt) ? 0.0 : (*from - beginsAt) * sampleRate_;
    if (early > kLongestSkipSeconds * sampleRate_) early = 0.0;
    const auto skip = static_cast<std::size_t>(std::clamp(std::ceil(early), 0.0, double(total)));
    if (skip == total) {
        heldCount_ = 0;
        return false;
    }
    startPending_.store(false, std::memory_order_relaxed);
    counters_.captureStartAdcTime.store(
        std::isnan(beginsAt) ? *from : beginsAt + double(skip) / sampleRate_,
        std::memory_order_relaxed);
    if (skip < heldCount_) admit(held_.data() + skip, heldCount_ - skip);
    const std::size_t skipHere = skip > heldCount_ ? skip - heldCount_ : 0;
    heldCount_ = 0;
    if (input != nullptr) input += skipHere;
    frames -= skipHere;
    return true;
}

void CaptureInput::hold(const Sample* input, std::size_t frames, double firstTime) noexcept {
    if (heldCount_ == 0) heldFirstTime_ = firstTime;
    // Only the newest half second can lie after the mark.
    const std::size_t kept = std::min(frames, held_.size());
    if (heldCount_ + kept > held_.size()) {
        const std::size_t drop = heldCount_ + kept - held_.size();
        std::copy(held_.begin() + std::ptrdiff_t(drop), held_.begin() + std::ptrdiff_t(heldCount_),
                  held_.begin());
        heldCount_ -= drop;
        heldFirstTime_ += double(drop) / sampleRate_;
    }
    if (input != nullptr) {
        std::copy_n(input + (frames - kept), kept, held_.begin() + std::ptrdiff_t(heldCount_));
    } else {
        std::fill_n(held_.begin() + std::ptrdiff_t(heldCount_), kept, Sample{0});
    }
    heldCount_ += kept;
}

void CaptureInput::admit(const Sample* input, std::size_t frames) noexcept {
    if (surplusDebt_ > 0) {
        const std::size_t dropped = std::min(surplusDebt_, frames);
        surplusDebt_ -= dropped;
        frames -= dropped;
        if (input != nullptr) input += dropped;
    }
    // No room: the oldest input goes, never the newest. Buffers are filled
    // from the front of the ring, so the jump falls between two blocks; input
    // lost at the back would land inside the block that reaches it.
    std::size_t kept = frames;
    if (frames > kRingSamples) {
        if (input != nullptr) input += frames - kRingSamples;
        kept = kRingSamples;
    }
    const std::size_t over =
        ringCount_ + kept > kRingSamples ? ringCount_ + kept - kRingSamples : 0;
    discardOldest(over);
    if (frames - kept + over > 0) {
        counters_.captureDroppedSamples.fetch_add(frames - kept + over, std::memory_order_relaxed);
    }
    for (std::size_t done = 0; done < kept;) {
        const std::size_t at = (ringStart_ + ringCount_) % kRingSamples;
        const std::size_t count = std::min(kept - done, kRingSamples - at);
        if (input != nullptr) {
            std::memcpy(ring_.data() + at, input + done, count * sizeof(Sample));
        } else {
            std::fill_n(ring_.data() + at, count, Sample{0});
        }
        ringCount_ += count;
        done += count;
    }
    counters_.samplesCaptured.fetch_add(static_cast<std::int64_t>(kept), std::memory_order_relaxed);
}

int CaptureInput::fillQueued() noexcept {
    int filled = 0;
    for (;;) {
        std::uint64_t index = nextClaim_.load(std::memory_order_acquire);
        if (index >= added_.load(std::memory_order_acquire)) return filled;
        // Read before the claim: should the pump take the entry back and its
        // place be used again meanwhile, the claim below fails.
        const Entry& entry = entries_[index % kQueueCapacity];
        BufferHeader* const header = entry.header.load(std::memory_order_relaxed);
        const std::uint32_t length = entry.length.load(std::memory_order_relaxed);
        if (ringCount_ < length) return filled;
        if (!nextClaim_.compare_exchange_strong(index, index + 1, std::memory_order_acq_rel)) {
            continue;  // the pump has taken it back unfilled
        }
        copyOut(header->data, length);
        header->queueState.store(kHeaderDone, std::memory_order_release);
        counters_.blocksCaptured.fetch_add(1, std::memory_order_relaxed);
        ++filled;
    }
}

void CaptureInput::copyOut(Sample* to, std::size_t count) noexcept {
    const std::size_t first = std::min(count, kRingSamples - ringStart_);
    std::memcpy(to, ring_.data() + ringStart_, first * sizeof(Sample));
    std::memcpy(to + first, ring_.data(), (count - first) * sizeof(Sample));
    discardOldest(count);
}

void CaptureInput::discardOldest(std::size_t count) noexcept {
    ringStart_ = (ringStart_ + count) % kRingSamples;
    ringCount_ -= count;
}

void CaptureInput::dropSurplus() noexcept {
    // The pump has had a spare block waiting for a long while: the oldest input
    // goes, one block, and the delay is a block shorter.
    const std::size_t count = std::min<std::size_t>(ringCount_, kBlockSamples);
    discardOldest(count);
    surplusDebt_ = kBlockSamples - count;  // the rest from the input still to come
    counters_.captureSurplusBlocks.fetch_add(1, std::memory_order_relaxed);
}

void CaptureInput::countOverflow() noexcept {
    if (capturing()) counters_.inputOverflows.fetch_add(1, std::memory_order_relaxed);
}

void CaptureInput::giveBackAll() noexcept {
    const std::uint64_t added = added_.load(std::memory_order_acquire);
    for (std::uint64_t i = nextClaim_.load(std::memory_order_acquire); i < added; ++i) {
        header_rules::giveBack(*queuedAt(i));
    }
    nextClaim_.store(added, std::memory_order_release);
}

}  // namespace brimvale
