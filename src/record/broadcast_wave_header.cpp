/*
 * Builds the fixed 654-byte header front to back: a small cursor writes each field into a zeroed
 * array, so whatever it skips stays zero. Both size fields first go in as zero to hold their
 * place, and setBroadcastWaveDataBytes then fills them. A writer can call that function again on
 * the same header as its data grows, without rebuilding the rest.
 */
#include "broadcast_wave_header.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dsp/block.h"
#include "utc_time.h"

namespace brimvale {
namespace {

// The bext chunk's body as version 1 lays it out, without coding history.
constexpr std::size_t kBextBytes = 602;
constexpr std::size_t kRiffSizeAt = 4;
// The data size is the header's last field, at byte 650, so the samples follow it directly.
constexpr std::size_t kDataSizeAt = kBroadcastWaveHeaderBytes - 4;

class HeaderWriter {
public:
    explicit HeaderWriter(BroadcastWaveHeader& header) : header_(header) {}
    void tag(const char (&fourCc)[5]) { text(fourCc, 4); }
    // Lowest byte first, as RIFF needs: 16 is stored as the bytes 16, 0.
    void u16(unsigned value) {
        for (int i = 0; i < 2; ++i) header_[at_++] = std::uint8_t(value >> (8 * i));
    }
    void u32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i) header_[at_++] = std::uint8_t(value >> (8 * i));
    }
    // A fixed field: text cut to fit, the rest zero.
    void text(const char* value, std::size_t field) {
        const std::size_t length = std::min(std::strlen(value), field);
        std::memcpy(header_.data() + at_, value, length);
        // Moves on by the whole field even when the text is shorter, so later fields keep their
        // offsets.
        at_ += field;
    }
    void skip(std::size_t bytes) { at_ += bytes; }
    std::size_t at() const { return at_; }

private:
    BroadcastWaveHeader& header_;
    std::size_t at_ = 0;
};

}  // namespace

BroadcastWaveHeader broadcastWaveHeader(int channels, std::int64_t startUtcMicros) {
    BroadcastWaveHeader header{};
    HeaderWriter out(header);
    out.tag("RIFF");
    out.u32(0);
    out.tag("WAVE");

    const UtcFields f = utcFieldsOf(startUtcMicros);
    char date[16];
    char time[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", f.year, f.month, f.day);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", f.hour, f.minute, f.second);
    const std::string description =
        "Brimvale recording, first sample at " + isoMicros(startUtcMicros);
    const auto reference = std::uint64_t(samplesSinceMidnight(startUtcMicros));
    out.tag("bext");
    out.u32(kBextBytes);
    const std::size_t bextStart = out.at();
    out.text(description.c_str(), 256);
    out.text("Brimvale", 32);  // originator
    out.skip(32);              // originator reference
    out.text(date, 10);
    out.text(time, 8);
    // The 64-bit sample count is split into two halves, the low one first.
    out.u32(std::uint32_t(reference & 0xFFFF'FFFFU));
    out.u32(std::uint32_t(reference >> 32));
    out.u16(1);                                     // version
    // The fields so far take 348 bytes, so this skips 254 and the next chunk starts at byte 622.
    out.skip(kBextBytes - (out.at() - bextStart));  // UMID, loudness, reserved: zero

    // Bytes in one frame: two channels of 16 bits give 4.
    const unsigned blockAlign = unsigned(channels) * kBytesPerSample;
    out.tag("fmt ");
    out.u32(16);
    out.u16(1);  // PCM
    out.u16(unsigned(channels));
    out.u32(kSampleRate);
    out.u32(kSampleRate * blockAlign);
    out.u16(blockAlign);
    out.u16(8 * kBytesPerSample);

    out.tag("data");
    out.u32(0);
    setBroadcastWaveDataBytes(header, 0);
    return header;
}

void setBroadcastWaveDataBytes(BroadcastWaveHeader& header, std::uint32_t dataBytes) noexcept {
    const auto put = [&header](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) header[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
    };
    // The RIFF size leaves out its own tag and size field, 8 bytes: 1000 data bytes give 1646.
    put(kRiffSizeAt, std::uint32_t(kBroadcastWaveHeaderBytes - 8) + dataBytes);
    put(kDataSizeAt, dataBytes);
}

}  // namespace brimvale
