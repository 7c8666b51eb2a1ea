/*
 * Keeps one line up to date by going back to its start, and leaves the terminal alone while the
 * whole percentage stands still.
 */
#include "progress_display.h"

namespace brimvale {

void ProgressDisplay::update(std::int64_t framesDone, const RecordingInfo& input) {
    if (!enabled_ || input.frames <= 0 || input.sampleRate <= 0) return;
    if (input.frames <= std::int64_t{kMinimumSeconds} * input.sampleRate) return;
    const auto percent = static_cast<int>(framesDone * 100 / input.frames);
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    terminal_ << "\rProcessing: " << percent << '%' << std::flush;
    drawn_ = true;
}

void ProgressDisplay::finish() {
    if (drawn_) terminal_ << '\n' << std::flush;
    // Makes a second call do nothing.
    drawn_ = false;
}

}  // namespace brimvale
