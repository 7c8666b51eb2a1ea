/*
 * Turns the blocks from the tap into one readout of figures and sentences. Polling feeds each
 * waiting block to the spectrum columns and the meters, then refreshes the levels, and less often
 * the measurements. Levels go first, because they set the condition that decides whether the input
 * can be measured at all. The mains reading also flows back: outside the hum modes, later blocks
 * use it to keep mains harmonics out of the second buzz.
 */
#include "spectrum_analysis.h"

#include <cstdarg>
#include <cstdio>

namespace brimvale {
namespace {

// Blocks between two readouts while blocks flow: two and a half a second
// are plenty for figures that are read, not watched.
constexpr int kBlocksPerUpdate = 10;

// Text beyond 127 characters is cut off. The attribute has the compiler check the arguments
// against the pattern.
[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...) {
    char text[128];
    va_list values;
    va_start(values, pattern);
    std::vsnprintf(text, sizeof text, pattern, values);
    va_end(values);
    return text;
}

std::string mainsText(const std::optional<MainsReading>& mains, bool measuring) {
    if (mains) return format("%.2f Hz", mains->frequencyHz);
    return measuring ? "Measuring the mains frequency…" : "No mains hum found in the input";
}

std::string hintText(const std::optional<MainsReading>& mains, ProcessingMode mode) {
    if (!mains || !isHumMode(mode) || humFrequencyOf(mode) == mains->nominalHz) return {};
    if (mains->nominalHz == 50) {
        return "The hum here is 50 Hz, but the 60 Hz box is ticked: tick Hum null (50Hz).";
    }
    return "The hum here is 60 Hz, but the 50 Hz box is ticked: tick Hum null (60Hz).";
}

std::string humRemovedText(const MainsMeter& meter, const std::optional<MainsReading>& mains,
                           ProcessingMode mode) {
    if (!isHumMode(mode)) return "Hum removed: no hum box is ticked";
    if (!mains) return "Hum removed: no hum to measure";
    const std::optional<double> removed = meter.humRemovedDb(*mains);
    // The meter answers only when a hum mode made every block of its removal window, so this shows
    // for a while after a box is ticked.
    if (!removed) return "Hum removed: measuring…";
    return format("Hum removed: %.1f dB at the mains harmonics, over the last 3 s", *removed);
}

std::string guardText(ProcessingMode mode, CancellerChoice canceller, std::uint64_t actions) {
    if (!isHumMode(mode)) return "Guard: idle, no hum box is ticked";
    if (canceller == CancellerChoice::Tracking) {
        return "Guard: the tracking canceller cannot run away and needs none";
    }
    if (actions == 0) return "Guard: has not acted since the hum box was ticked";
    if (actions == 1) return "Guard: acted once since the hum box was ticked";
    // The cast matches %llu, as std::uint64_t is unsigned long on some platforms.
    return format("Guard: acted %llu times since the hum box was ticked",
                  static_cast<unsigned long long>(actions));
}

std::string otherBuzzText(bool wanted, bool searching, double chosen, double removing,
                          const std::optional<double>& removed, ProcessingMode mode) {
    if (!wanted) return "Other buzz: off";
    // Asked before the chosen frequency, which is 0 during a search and would read as nothing
    // found.
    if (searching) return "Other buzz: looking for one in the input…";
    if (chosen <= 0.0) return "Other buzz: none stands out of the input";
    if (!isHumMode(mode)) {
        return format("Other buzz: %.2f Hz, removed while a hum box is ticked", chosen);
    }
    if (removing <= 0.0 || !removed) {
        // The frequency the newest block was treated with goes before the chosen one, which may
        // not be at work yet.
        return format("Other buzz: %.2f Hz, measuring…", removing > 0.0 ? removing : chosen);
    }
    return format("Other buzz: %.2f Hz, %.0f dB removed", removing, *removed);
}

}  // namespace

void SpectrumAnalysis::findOtherBuzz(bool wanted) {
    otherBuzzWanted_ = wanted;
    otherBuzzFoundUnread_ = false;
    otherBuzzChosenHz_ = 0.0;
    otherBuzzSearch_.start(wanted);
}

// Sets the fundamental without a search; 0 or less turns the buzz off. The call ends a running
// search and drops an unread result, and has to come first because it clears both fields set after
// it.
void SpectrumAnalysis::giveOtherBuzz(double fundamental) {
    findOtherBuzz(false);
    otherBuzzWanted_ = fundamental > 0.0;
    otherBuzzChosenHz_ = fundamental;
}

// Hands out each search's result once; a value of 0 means the search ended without finding a buzz,
// while nothing means there is no news.
std::optional<double> SpectrumAnalysis::takeOtherBuzzFound() noexcept {
    if (!otherBuzzFoundUnread_) return std::nullopt;
    otherBuzzFoundUnread_ = false;
    return otherBuzzSearch_.found();
}

void SpectrumAnalysis::poll(AnalysisTap& tap, bool streamFlowing, Clock::time_point now) {
    bool arrived = false;
    while (std::optional<TappedBlock> block = tap.next()) {
        // After a gap the measurements start afresh: the blocks no longer follow on.
        if (anyBlock_ && now - lastBlock_ > kBlockGap) {
            mains_.restart();
            // The finder needs one unbroken stretch, so samples from before the gap are dropped.
            if (otherBuzzSearch_.searching()) otherBuzzSearch_.start(true);
        }
        addBlock(*block);
        arrived = true;
        // All blocks of one poll share the same time, so only the first of them can follow a gap.
        lastBlock_ = now;
    }
    const bool blocksArriving = anyBlock_ && now - lastBlock_ <= kBlockGap;
    const InputCondition before = readout_.condition;
    updateLevels(streamFlowing, blocksArriving);
    // A changed condition updates at once, or old measurements would stand beside the new warning.
    // The empty text marks a readout never filled, and without new blocks each poll refreshes it.
    if (!arrived || blocksSinceUpdate_ >= kBlocksPerUpdate || readout_.mainsText.empty() ||
        readout_.condition != before) {
        updateMeasurements();
    }
}

void SpectrumAnalysis::addBlock(const TappedBlock& block) {
    anyBlock_ = true;
    ++blocksSinceUpdate_;
    inputColumn_.addBlock(block.input.data());
    outputColumn_.addBlock(block.output.data());
    inputFall_.addColumn(inputColumn_.levels());
    outputFall_.addColumn(outputColumn_.levels());
    level_.addBlock(block.input.data());
    stillness_.addBlock(block.input.data());
    const bool cancelling = isHumMode(block.mode);
    mains_.addBlock(block.input.data(), block.output.data(), cancelling ? block.gain : 1.0f,
                    cancelling);
    // The hum box's mains, else the one measured: its harmonics are no part
    // of a second buzz.
    const double mainsHz = cancelling       ? double(humFrequencyOf(block.mode))
                           : readout_.mains ? double(readout_.mains->nominalHz)
                                            : 0.0;
    if (otherBuzzSearch_.searching()) {
        otherBuzzSearch_.addBlock(block.input.data(), mainsHz);
        // True only in the block that ends the search: searching is false from then on, so a
        // result already taken is not offered again.
        otherBuzzFoundUnread_ = otherBuzzSearch_.finished();
        if (otherBuzzFoundUnread_) otherBuzzChosenHz_ = otherBuzzSearch_.found();
    }
    // Going to 0 when the hum mode ends makes the buzz meter start over, so a removal figure never
    // spans the pause.
    otherBuzzHz_ = cancelling ? block.otherBuzzHz : 0.0;
    otherBuzzMeter_.addBlock(block.input.data(), block.output.data(), block.gain, otherBuzzHz_,
                             mainsHz);
    mode_ = block.mode;
    canceller_ = block.canceller;
    guardActions_ = block.guardActions;
}

void SpectrumAnalysis::update(bool streamFlowing, bool blocksArriving) {
    updateLevels(streamFlowing, blocksArriving);
    updateMeasurements();
}

void SpectrumAnalysis::updateLevels(bool streamFlowing, bool blocksArriving) {
    SpectrumReadout& r = readout_;
    r.levelDb = level_.rmsDb();
    r.peakDb = level_.peakDb();
    r.peakHoldDb = level_.peakHoldDb();
    r.clipLit = level_.clipLit();

    // The first cause that holds wins. Without a stream or blocks the meters still describe old
    // sound, so those two come first; an input stuck at full scale also lights the clip warning,
    // so stillness is asked before clipping.
    r.condition = InputCondition::Fine;
    if (!streamFlowing) {
        r.condition = InputCondition::StreamLost;
    } else if (!blocksArriving) {
        r.condition = InputCondition::NoBlocks;
    } else if (const InputCondition still = stillness_.condition(); still != InputCondition::Fine) {
        r.condition = still;
    } else if (r.clipLit) {
        r.condition = InputCondition::Clipped;
    }
    r.conditionText = std::string(conditionText(r.condition));
}

void SpectrumAnalysis::updateMeasurements() {
    blocksSinceUpdate_ = 0;
    SpectrumReadout& r = readout_;
    // Cleared first, so that an unusable input leaves no old reading for the texts, the marks or
    // the next blocks.
    r.mains.reset();
    r.harmonicMarksHz.clear();
    // A clipped input still carries its hum and is measured; a silent, stuck or absent one is not.
    const bool inputUsable =
        r.condition == InputCondition::Fine || r.condition == InputCondition::Clipped;
    if (inputUsable) r.mains = mains_.measure();
    r.mainsText = mainsText(r.mains, inputUsable && mains_.warmingUp());
    // Without a reading the marks fall back to the ticked box's nominal frequency. A measured
    // 50.02 Hz puts them at 50.02, 100.04, 150.06 and so on; with neither, the loop below adds
    // none.
    const double fundamental = r.mains            ? r.mains->frequencyHz
                               : isHumMode(mode_) ? double(humFrequencyOf(mode_))
                                                  : 0.0;
    for (int h = 1; fundamental > 0.0 && h <= kMarkedHarmonics; ++h) {
        r.harmonicMarksHz.push_back(h * fundamental);
    }
    r.hintText = hintText(r.mains, mode_);
    r.humRemovedText =
        inputUsable ? humRemovedText(mains_, r.mains, mode_) : "Hum removed: nothing to measure";
    r.guardText = guardText(mode_, canceller_, guardActions_);
    r.otherBuzzMarksHz.clear();
    // These marks follow the buzz being removed from the newest block, not the one merely chosen,
    // so there are none outside a hum mode.
    for (int h = 1; otherBuzzHz_ > 0.0 && h <= kMarkedHarmonics; ++h) {
        r.otherBuzzMarksHz.push_back(h * otherBuzzHz_);
    }
    r.otherBuzzText =
        inputUsable
            ? otherBuzzText(otherBuzzWanted_, otherBuzzSearch_.searching(), otherBuzzChosenHz_,
                            otherBuzzHz_, otherBuzzMeter_.removedDb(), mode_)
            : (otherBuzzWanted_ ? "Other buzz: nothing to measure" : "Other buzz: off");
}

}  // namespace brimvale
