#pragma once
// UTC instants as microseconds since the Unix epoch, and what recordings need
// of them: calendar fields, file names, whole boundaries of a file length,
// sample positions. Leap seconds are not counted, as the system clock does not.

#include <cstdint>
#include <string>

#include "dsp/block.h"

namespace brimvale {

inline constexpr std::int64_t kMicrosPerSecond = 1'000'000;
inline constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;
inline constexpr std::int64_t kBlockMicros =
    kBlockSamples * kMicrosPerSecond / kSampleRate;  // 40 ms

struct UtcFields {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    int micros = 0;
};

UtcFields utcFieldsOf(std::int64_t utcMicros) noexcept;

// "2026-12-18T030000Z": the recording name of the second that holds utcMicros.
std::string recordingStem(std::int64_t utcMicros);
// "2026-12-18T03:00:00.123Z": to the millisecond, for logs.
std::string isoMillis(std::int64_t utcMicros);
// "2026-12-18T03:00:00.123456Z": to the microsecond, for a file's tags.
std::string isoMicros(std::int64_t utcMicros);

// The first whole boundary of `minutes` (a divisor of a day) strictly after utcMicros.
std::int64_t nextBoundary(std::int64_t utcMicros, int minutes) noexcept;

// Samples of the stream format from midnight UTC of the instant's day to it.
std::int64_t samplesSinceMidnight(std::int64_t utcMicros) noexcept;

// The span of `samples` samples in microseconds, rounded down.
constexpr std::int64_t microsOfSamples(std::int64_t samples) noexcept {
    return samples * kMicrosPerSecond / kSampleRate;
}
// The samples that start within `micros` microseconds: the first sample at or after them.
constexpr std::int64_t samplesCovering(std::int64_t micros) noexcept {
    return micros <= 0 ? 0 : (micros * kSampleRate + kMicrosPerSecond - 1) / kMicrosPerSecond;
}

}  // namespace brimvale
