#include "recording_gaps.h"

#include <algorithm>

#include "test_signals.h"

namespace brimvale::test {
namespace {

constexpr std::size_t kPattern = 64;  // noise this long occurs once by chance never
constexpr std::size_t kGapsListed = 20;
constexpr std::size_t kLongestGap = kSampleRate;  // a second: any longer is not a gap but a failure

}  // namespace

GapReport compareWithGaps(const std::vector<Sample>& fed, const std::vector<Sample>& recording) {
    GapReport report;
    if (fed.size() < kPattern) return report;
    const auto start = find(recording, fed.data(), kPattern);
    if (!start) return report;
    report.found = true;
    report.offset = *start;
    std::size_t i = 0;       // in fed
    std::size_t k = *start;  // in recording
    while (i < fed.size() && k < recording.size()) {
        if (recording[k] == fed[i]) {
            ++i;
            ++k;
            continue;
        }
        const std::size_t length = std::min(kPattern, fed.size() - i);
        // Sound inserted: the fed signal goes on a little later in the recording.
        if (const auto later =
                find(recording, fed.data() + i, length, k + 1, k + kLongestGap + length)) {
            ++report.gaps;
            if (report.firstGaps.size() < kGapsListed)
                report.firstGaps.push_back({i, static_cast<long long>(*later - k)});
            report.insertedSamples += *later - k;
            k = *later;
            continue;
        }
        // Sound lost: the recording goes on with fed samples further on.
        const std::size_t here = std::min(kPattern, recording.size() - k);
        if (here == kPattern) {
            if (const auto ahead =
                    find(fed, recording.data() + k, here, i + 1, i + kLongestGap + here)) {
                ++report.gaps;
                if (report.firstGaps.size() < kGapsListed)
                    report.firstGaps.push_back({i, -static_cast<long long>(*ahead - i)});
                report.droppedSamples += *ahead - i;
                i = *ahead;
                continue;
            }
        }
        ++report.differing;
        ++i;
        ++k;
    }
    report.compared = i;
    return report;
}

}  // namespace brimvale::test
