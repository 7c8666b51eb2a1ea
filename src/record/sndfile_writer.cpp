// The recording files through libsndfile. Each file is created with O_EXCL,
// so a run can never replace a file, and handed to libsndfile as a descriptor.

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sound_file_writer.h"
#include "utc_time.h"

namespace brimvale {
namespace {

// Copies text into a fixed field, cut to fit; the rest stays zero.
template <std::size_t Size>
void putField(char (&field)[Size], const std::string& text) {
    // A text as long as the field fills it with no terminating zero, which is how the ten
    // characters of a bext date and the eight of its time are stored.
    std::memset(field, 0, Size);
    std::memcpy(field, text.data(), std::min(Size, text.size()));
}

// Holds at most one open file: file_ is null exactly when none is open, and open() closes the one
// before. Failures go through fail(), which leaves the text for error().
class SndfileWriter final : public SoundFileWriter {
public:
    ~SndfileWriter() override { close(); }

    bool open(const std::filesystem::path& path, RecordingFormat format, int channels,
              std::int64_t startUtcMicros) override {
        close();
        error_.clear();
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return fail(path.string() + ": " + std::strerror(errno));
        SF_INFO info{};
        info.samplerate = kSampleRate;
        info.channels = channels;
        info.format =
            (format == RecordingFormat::Flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
        // SF_TRUE hands the descriptor over, so sf_close() closes it along with the file.
        file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
        if (file_ == nullptr) {
            ::close(fd);
            // O_EXCL proves that this call created the file, so removing it can't lose earlier
            // sound, and the name is free for another try.
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            return fail(path.string() + ": " + sf_strerror(nullptr));
        }
        channels_ = channels;
        frames_ = 0;
        // The tags must be set before the first frame is written: libsndfile takes broadcast info
        // only until audio data has begun.
        tag(format, startUtcMicros);
        return true;
    }

    bool write(const Sample* frames, std::int64_t frameCount) override {
        if (file_ == nullptr) return fail("no file open");
        const sf_count_t written = sf_writef_short(file_, frames, frameCount);
        // Counted before the check, so that after a partial write close() still returns the frames
        // that went in.
        frames_ += written;
        if (written != frameCount) return fail(std::string("writing: ") + sf_strerror(file_));
        return true;
    }

    void secure() override {
        if (file_ == nullptr) return;
        // The header is brought up to the data written so far before the sync, so that the sync
        // takes both to the disk.
        sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        sf_write_sync(file_);
    }

    std::int64_t close() override {
        if (file_ == nullptr) return 0;
        sf_close(file_);
        file_ = nullptr;
        // frames_ keeps its value until the next open(), but a second close() returns 0 because
        // file_ is already null.
        return frames_;
    }

    const std::string& error() const override { return error_; }

private:
    // Returns false so that callers can store the message and fail in one statement.
    bool fail(std::string text) {
        error_ = std::move(text);
        return false;
    }

    // The UTC time of the first sample: in FLAC's comments; in Broadcast Wave's
    // bext, as origination date and time with the exact sample since midnight.
    void tag(RecordingFormat format, std::int64_t startUtcMicros) {
        const std::string start = isoMicros(startUtcMicros);
        const std::string description = "Brimvale recording, first sample at " + start;
        if (format == RecordingFormat::Flac) {
            sf_set_string(file_, SF_STR_DATE, start.c_str());
            sf_set_string(file_, SF_STR_COMMENT, description.c_str());
            sf_set_string(file_, SF_STR_SOFTWARE, "Brimvale");
            return;
        }
        SF_BROADCAST_INFO bext{};
        const UtcFields f = utcFieldsOf(startUtcMicros);
        char date[16];
        char time[16];
        // Formatted in a larger buffer first, since snprintf needs room for a terminating zero
        // that the bext fields don't have.
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", f.year, f.month, f.day);
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", f.hour, f.minute, f.second);
        putField(bext.description, description);
        putField(bext.originator, "Brimvale");
        putField(bext.origination_date, date);
        putField(bext.origination_time, time);
        const auto reference = std::uint64_t(samplesSinceMidnight(startUtcMicros));
        // The 64-bit count is split into two 32-bit halves: 5,000,000,000 would be stored as low
        // 705,032,704 and high 1.
        bext.time_reference_low = std::uint32_t(reference & 0xFFFF'FFFFU);
        bext.time_reference_high = std::uint32_t(reference >> 32);
        bext.version = 1;
        sf_command(file_, SFC_SET_BROADCAST_INFO, &bext, sizeof bext);
    }

    SNDFILE* file_ = nullptr;
    int channels_ = 1;
    std::int64_t frames_ = 0;
    std::string error_;
};

}  // namespace

std::unique_ptr<SoundFileWriter> makeSndfileWriter() { return std::make_unique<SndfileWriter>(); }

std::unique_ptr<SoundFileWriter> makeRecordingFileWriter() { return makeSndfileWriter(); }

}  // namespace brimvale
