#pragma once
// What the spectrum window shows, computed from the tapped blocks on the
// window's own thread: the waterfalls of the input and the output, the level
// meter, the mains frequency and the hum removed, the guard. No toolkit here;
// each view drains the tap through poll and draws what this answers.

#include <chrono>
#include <cstdint>

#include "analysis_tap.h"
#include "input_condition.h"
#include "level_meter.h"
#include "mains_meter.h"
#include "other_buzz_meter.h"
#include "other_buzz_search.h"
#include "spectrum_column.h"
#include "spectrum_readout.h"
#include "tapped_block.h"
#include "waterfall.h"

namespace brimvale {

enum class SpectrumChannel { Output, Input };

class SpectrumAnalysis {
public:
    using Clock = std::chrono::steady_clock;
    // A gap this long between blocks means no sound is flowing.
    static constexpr std::chrono::milliseconds kBlockGap{500};
    // The hum's harmonics marked on the frequency axis.
    static constexpr int kMarkedHarmonics = 40;

    // Takes every block the tap holds; streamFlowing is what the stream's
    // health says. The level and the input's condition are worked out anew
    // each time, the measurements every ten blocks or when the condition changed.
    void poll(AnalysisTap& tap, bool streamFlowing, Clock::time_point now);

    // One block, for tests and benchmarks that feed blocks directly.
    void addBlock(const TappedBlock& block);
    // Works out the readout from the blocks so far.
    void update(bool streamFlowing, bool blocksArriving);

    const SpectrumReadout& readout() const noexcept { return readout_; }
    Waterfall& waterfall(SpectrumChannel channel) noexcept {
        return channel == SpectrumChannel::Input ? inputFall_ : outputFall_;
    }
    const MainsMeter& mainsMeter() const noexcept { return mains_; }

    // Looks for a second buzz in the next seconds of input (wanted), or stops
    // looking and forgets what was found.
    void findOtherBuzz(bool wanted);
    // The second buzz is removed at fundamental, given rather than looked for.
    void giveOtherBuzz(double fundamental);
    // The search's end: the fundamental found (0 for none), once; nothing
    // while it runs or after it was read.
    std::optional<double> takeOtherBuzzFound() noexcept;

private:
    void updateLevels(bool streamFlowing, bool blocksArriving);
    void updateMeasurements();

    SpectrumColumn inputColumn_;
    SpectrumColumn outputColumn_;
    Waterfall inputFall_;
    Waterfall outputFall_;
    LevelMeter level_;
    StillnessWatch stillness_;
    MainsMeter mains_;
    OtherBuzzSearch otherBuzzSearch_;
    OtherBuzzMeter otherBuzzMeter_;
    bool otherBuzzWanted_ = false;
    bool otherBuzzFoundUnread_ = false;
    double otherBuzzChosenHz_ = 0.0;  // found or given; 0 while looking or when none stood out
    double otherBuzzHz_ = 0.0;        // the second buzz the newest block was rid of
    SpectrumReadout readout_;

    ProcessingMode mode_ = ProcessingMode::StraightThru;
    CancellerChoice canceller_ = CancellerChoice::Standard;
    std::uint64_t guardActions_ = 0;
    bool anyBlock_ = false;
    Clock::time_point lastBlock_{};
    int blocksSinceUpdate_ = 0;
};

}  // namespace brimvale
