// The recording files on Windows, where libsndfile is not at hand: Broadcast
// Wave through the Win32 file API. Each file is created only where no file of
// that name is, so a run can never replace one; its sizes are set and the
// file flushed to the disk at every secure, so that after a crash or a power
// cut it opens with all but the last moments.

#include <windows.h>

#include <string>

#include "broadcast_wave_header.h"
#include "sound_file_writer.h"

namespace brimvale {
namespace {

std::string systemMessage(DWORD error) {
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "system error " + std::to_string(error) : message;
}

class BroadcastWaveFile final : public SoundFileWriter {
public:
    ~BroadcastWaveFile() override { close(); }

    bool open(const std::filesystem::path& path, RecordingFormat format, int channels,
              std::int64_t startUtcMicros) override {
        close();
        error_.clear();
        if (format != RecordingFormat::Wav) return fail("this build writes WAV only");
        file_ = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) {
            file_ = nullptr;
            return fail(path.string() + ": " + systemMessage(GetLastError()));
        }
        header_ = broadcastWaveHeader(channels, startUtcMicros);
        if (!writeAll(header_.data(), header_.size())) {
            const std::string why = systemMessage(GetLastError());
            CloseHandle(file_);
            file_ = nullptr;
            DeleteFileW(path.wstring().c_str());
            return fail(path.string() + ": " + why);
        }
        frameBytes_ = channels * kBytesPerSample;
        frames_ = 0;
        return true;
    }

    bool write(const Sample* frames, std::int64_t frameCount) override {
        if (file_ == nullptr) return fail("no file open");
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(frames);
        const std::size_t wanted = std::size_t(frameCount) * std::size_t(frameBytes_);
        std::size_t written = 0;
        const bool whole = writeAll(bytes, wanted, &written);
        frames_ += std::int64_t(written) / frameBytes_;
        if (whole) return true;
        const std::string why = systemMessage(GetLastError());
        // A frame cut short is taken back: the file holds whole frames only.
        LARGE_INTEGER end;
        end.QuadPart = LONGLONG(kBroadcastWaveHeaderBytes) + frames_ * frameBytes_;
        SetFilePointerEx(file_, end, nullptr, FILE_BEGIN);
        SetEndOfFile(file_);
        return fail("writing: " + why);
    }

    void secure() override {
        if (file_ == nullptr) return;
        updateSizes();
        FlushFileBuffers(file_);
    }

    std::int64_t close() override {
        if (file_ == nullptr) return 0;
        updateSizes();
        FlushFileBuffers(file_);
        CloseHandle(file_);
        file_ = nullptr;
        return frames_;
    }

    const std::string& error() const override { return error_; }

private:
    bool fail(std::string text) {
        error_ = std::move(text);
        return false;
    }

    bool writeAll(const std::uint8_t* bytes, std::size_t count, std::size_t* done = nullptr) {
        std::size_t total = 0;
        while (total < count) {
            DWORD written = 0;
            const DWORD chunk = DWORD(std::min<std::size_t>(count - total, 1u << 20));
            if (!WriteFile(file_, bytes + total, chunk, &written, nullptr) || written == 0) break;
            total += written;
        }
        if (done != nullptr) *done = total;
        return total == count;
    }

    // The header's sizes for what the file holds, then back to its end.
    void updateSizes() {
        setBroadcastWaveDataBytes(header_, std::uint32_t(frames_ * frameBytes_));
        LARGE_INTEGER start{};
        if (!SetFilePointerEx(file_, start, nullptr, FILE_BEGIN)) return;
        writeAll(header_.data(), header_.size());
        LARGE_INTEGER end{};
        SetFilePointerEx(file_, end, nullptr, FILE_END);
    }

    HANDLE file_ = nullptr;
    BroadcastWaveHeader header_{};
    int frameBytes_ = kBytesPerSample;
    std::int64_t frames_ = 0;
    std::string error_;
};

}  // namespace

std::unique_ptr<SoundFileWriter> makeRecordingFileWriter() {
    return std::make_unique<BroadcastWaveFile>();
}

}  // namespace brimvale
