/*
 * Gathers a set length of input once started, and has the buzz finder read it in the block that
 * completes it.
 */
#include "other_buzz_search.h"

#include "dsp/buzz_finder.h"

namespace brimvale {

OtherBuzzSearch::OtherBuzzSearch() { samples_.reserve(std::size_t(kSeconds) * kSampleRate); }

void OtherBuzzSearch::start(bool wanted) {
    samples_.clear();
    searching_ = wanted;
    finished_ = false;
    found_ = 0.0;
}

void OtherBuzzSearch::addBlock(const Sample* input, double mainsHz) {
    if (!searching_) return;
    samples_.insert(samples_.end(), input, input + kBlockSamples);
    // The capacity reserved at construction is the length to gather; clear leaves it for the next
    // search.
    if (samples_.size() < samples_.capacity()) return;
    found_ =
        findOtherBuzz(samples_.data(), samples_.size(), double{kSampleRate}, mainsHz).fundamental;
    searching_ = false;
    finished_ = true;
    samples_.clear();
}

}  // namespace brimvale
