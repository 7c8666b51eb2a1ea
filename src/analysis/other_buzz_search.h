#pragma once
// Looks for a buzz that is not the mains in the first seconds of input after
// it is asked to: the samples are gathered into storage kept from the start,
// then the buzz finder reads them once. User-interface thread.

#include <vector>

#include "dsp/block.h"

namespace brimvale {

class OtherBuzzSearch {
public:
    static constexpr int kSeconds = 5;

    OtherBuzzSearch();

    // Starts looking afresh (wanted) or stops and forgets what was found.
    void start(bool wanted);
    bool searching() const noexcept { return searching_; }
    bool finished() const noexcept { return finished_; }
    // The fundamental found, Hz; 0 before the search ends or when none stood out.
    double found() const noexcept { return found_; }

    // One block of input; the mains harmonics of mainsHz (0: not known) are
    // left out of the search when it ends with this block.
    void addBlock(const Sample* input, double mainsHz);

private:
    std::vector<Sample> samples_;
    bool searching_ = false;
    bool finished_ = false;
    double found_ = 0.0;
};

}  // namespace brimvale
