#pragma once
// The header of a Broadcast Wave recording, for writers without libsndfile
// (the Windows build): RIFF, the bext chunk with the description, the
// origination date and time and the time reference of the first sample in
// UTC, the PCM format (16 bits, the stream's rate, one or two channels), and
// the data chunk's head. Only the two sizes change as the file grows; a file
// whose sizes were last set a moment before a crash opens with what they say.

#include <array>
#include <cstddef>
#include <cstdint>

namespace brimvale {

inline constexpr std::size_t kBroadcastWaveHeaderBytes = 654;
using BroadcastWaveHeader = std::array<std::uint8_t, kBroadcastWaveHeaderBytes>;

// With both sizes for no data yet.
BroadcastWaveHeader broadcastWaveHeader(int channels, std::int64_t startUtcMicros);

// Sets the RIFF size and the data chunk's size for dataBytes of samples.
void setBroadcastWaveDataBytes(BroadcastWaveHeader& header, std::uint32_t dataBytes) noexcept;

}  // namespace brimvale
