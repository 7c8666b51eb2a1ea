#pragma once
// What the audio side reads of the user's choices. Written on the user-interface
// thread, read once per block on the block-event thread; nothing here ever waits.

#include <atomic>

#include "canceller_choice.h"
#include "processing_mode.h"

namespace brimvale {

inline constexpr int kSliderMin = 0;
inline constexpr int kSliderMax = 100;
inline constexpr int kDefaultFeedbackPosition = 50;
inline constexpr int kDefaultVolumePosition = 0;

// The current positions of the Volume and Feedback sliders, whole numbers 0..100.
// Implementations are called from the block-event thread and must not block.
class SliderPositions {
public:
    virtual int volumePosition() const noexcept = 0;
    virtual int feedbackPosition() const noexcept = 0;

protected:
    ~SliderPositions() = default;
};

// Slider positions mirrored into atomics; the panel keeps them in step with its
// sliders, tests and the file processor set them directly.
class AtomicSliderPositions final : public SliderPositions {
public:
    AtomicSliderPositions(int volume = kDefaultVolumePosition,
                          int feedback = kDefaultFeedbackPosition) noexcept
        : volume_(volume), feedback_(feedback) {}

    int volumePosition() const noexcept override { return volume_.load(std::memory_order_relaxed); }
    int feedbackPosition() const noexcept override {
        return feedback_.load(std::memory_order_relaxed);
    }
    void setVolumePosition(int position) noexcept {
        volume_.store(position, std::memory_order_relaxed);
    }
    void setFeedbackPosition(int position) noexcept {
        feedback_.store(position, std::memory_order_relaxed);
    }

private:
    std::atomic<int> volume_;
    std::atomic<int> feedback_;
};

class LiveSettings {
public:
    explicit LiveSettings(const SliderPositions& sliders) noexcept : sliders_(&sliders) {}

    // The mode is written and read whole; a change applies from the next block.
    ProcessingMode mode() const noexcept {
        return static_cast<ProcessingMode>(mode_.load(std::memory_order_acquire));
    }
    void setMode(ProcessingMode mode) noexcept {
        mode_.store(static_cast<int>(mode), std::memory_order_release);
    }

    // The canceller of the hum modes, read once per hum-mode block; a change
    // restarts the chosen canceller before the next hum-mode block.
    CancellerChoice canceller() const noexcept {
        return static_cast<CancellerChoice>(canceller_.load(std::memory_order_acquire));
    }
    void setCanceller(CancellerChoice choice) noexcept {
        canceller_.store(static_cast<int>(choice), std::memory_order_release);
    }

    // The fundamental of a second buzz the hum modes remove beside the mains,
    // in millihertz, 0 while none is; read once per hum-mode block, and a
    // change starts the second series afresh before the next one.
    int otherBuzzMillihertz() const noexcept { return otherBuzz_.load(std::memory_order_acquire); }
    void setOtherBuzzMillihertz(int millihertz) noexcept {
        otherBuzz_.store(millihertz, std::memory_order_release);
    }

    const SliderPositions& sliders() const noexcept { return *sliders_; }

private:
    std::atomic<int> mode_{static_cast<int>(ProcessingMode::StraightThru)};
    std::atomic<int> canceller_{static_cast<int>(CancellerChoice::Standard)};
    std::atomic<int> otherBuzz_{0};
    const SliderPositions* sliders_;
};

}  // namespace brimvale
