#pragma once
// The fundamentals a buzz that is not the mains may have, from a display's or
// monitor's low buzz to a switch-mode supply's whine: what the second series
// of the tracking canceller follows, the finder searches and the options take.

namespace brimvale {

inline constexpr double kMinBuzzFrequency = 20.0;
inline constexpr double kMaxBuzzFrequency = 1000.0;

}  // namespace brimvale
