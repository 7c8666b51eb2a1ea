#pragma once
// The 44-byte header of the WAV files the export writes: one "fmt " chunk for
// the stream format (PCM, mono, 22050 samples per second, 16 bits), then the
// "data" chunk. Everything is fixed except the two size fields.

#include <array>
#include <cstddef>
#include <cstdint>

namespace brimvale {

inline constexpr std::size_t kWaveHeaderBytes = 44;
using WaveHeader = std::array<std::uint8_t, kWaveHeaderBytes>;

// The header with both size fields zero.
WaveHeader blankWaveHeader() noexcept;

// Fills the RIFF chunk size (dataBytes + 36) and the data chunk size.
void setWaveDataBytes(WaveHeader& header, std::uint32_t dataBytes) noexcept;

}  // namespace brimvale
