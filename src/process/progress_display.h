#pragma once
// A one-line percentage on a terminal, for recordings longer than a minute.

#include <cstdint>
#include <ostream>

#include "process_file.h"

namespace brimvale {

class ProgressDisplay {
public:
    static constexpr int kMinimumSeconds = 60;  // shorter inputs finish before it helps

    ProgressDisplay(std::ostream& terminal, bool enabled) noexcept
        : terminal_(terminal), enabled_(enabled) {}

    // Redraws the line when the whole percentage has changed.
    void update(std::int64_t framesDone, const RecordingInfo& input);

    // Ends the line, if one was drawn.
    void finish();

private:
    std::ostream& terminal_;
    bool enabled_;
    bool drawn_ = false;
    int shownPercent_ = -1;
};

}  // namespace brimvale
