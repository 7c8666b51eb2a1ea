#pragma once
// The stream format and the block every part of the program works in.

#include <cstddef>
#include <cstdint>

namespace brimvale {

using Sample = std::int16_t;  // signed 16-bit little-endian PCM, mono

inline constexpr int kSampleRate = 22050;  // samples per second
inline constexpr int kBytesPerSample = 2;
inline constexpr int kBlockSamples = 882;                             // 40 ms
inline constexpr int kBlockBytes = kBlockSamples * kBytesPerSample;   // 1764
inline constexpr int kBlocksPerSecond = kSampleRate / kBlockSamples;  // 25

}  // namespace brimvale
