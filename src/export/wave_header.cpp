/*
 * Lays out the WAV header once, field by field through a moving cursor, and afterwards patches
 * only its two size fields at fixed offsets. A caller can therefore keep one header and set new
 * sizes before each save. Numbers are split into bytes by shifting, so the result does not depend
 * on the machine's byte order.
 */
#include "wave_header.h"

#include <string_view>

#include "dsp/block.h"

namespace brimvale {
namespace {

// Both offsets must match the order of the writes in blankWaveHeader: "RIFF" fills bytes 0 to 3,
// and "data" fills bytes 36 to 39.
constexpr std::size_t kRiffSizeOffset = 4;
constexpr std::size_t kDataSizeOffset = 40;
// What the RIFF chunk holds besides the samples: "WAVE", the format chunk, the data chunk's head.
constexpr std::uint32_t kRiffOverhead = 36;
constexpr std::uint32_t kFormatChunkBytes = 16;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kChannels = 1;
constexpr std::uint16_t kBitsPerSample = 16;

// Appends at at_ with no bounds check; the fields blankWaveHeader writes must add up to exactly 44
// bytes.
class HeaderWriter {
public:
    explicit HeaderWriter(WaveHeader& header) noexcept : header_(header) {}
    void text(std::string_view fourCharacters) noexcept {
        for (char c : fourCharacters) header_[at_++] = static_cast<std::uint8_t>(c);
    }
    void u16(std::uint16_t value) noexcept { littleEndian(value, 2); }
    void u32(std::uint32_t value) noexcept { littleEndian(value, 4); }

private:
    // Low byte first: 22050 is 0x5622, so u32 stores 22 56 00 00.
    void littleEndian(std::uint32_t value, int bytes) noexcept {
        for (int i = 0; i < bytes; ++i)
            header_[at_++] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    WaveHeader& header_;
    std::size_t at_ = 0;
};

void putU32(WaveHeader& header, std::size_t offset, std::uint32_t value) noexcept {
    for (int i = 0; i < 4; ++i)
        header[offset + std::size_t(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

WaveHeader blankWaveHeader() noexcept {
    WaveHeader header{};
    HeaderWriter out(header);
    out.text("RIFF");
    out.u32(kRiffOverhead);
    out.text("WAVE");
    out.text("fmt ");
    out.u32(kFormatChunkBytes);
    out.u16(kFormatPcm);
    out.u16(kChannels);
    out.u32(kSampleRate);
    out.u32(kSampleRate * kBytesPerSample * kChannels);
    out.u16(kBytesPerSample * kChannels);
    out.u16(kBitsPerSample);
    out.text("data");
    out.u32(0);
    setWaveDataBytes(header, 0);
    return header;
}

// For 44100 data bytes, offset 4 receives 44136 and offset 40 receives 44100. The sum is 32-bit
// and wraps above 4294967259 data bytes.
void setWaveDataBytes(WaveHeader& header, std::uint32_t dataBytes) noexcept {
    putU32(header, kRiffSizeOffset, dataBytes + kRiffOverhead);
    putU32(header, kDataSizeOffset, dataBytes);
}

}  // namespace brimvale
