#pragma once
// What the recorder's tests share: the events it told, kept; a writer that
// keeps files in memory and can be made to fail; a clock the test sets; the
// sound that a file holds, read back.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "record/recorder_events.h"
#include "record/sound_file_writer.h"
#include "record/utc_clock.h"

namespace brimvale::test {

struct ToldEvent {
    std::int64_t utcMicros;
    std::string event;
    std::string detail;
};

class EventList final : public RecorderEvents {
public:
    void recorderEvent(std::int64_t utcMicros, std::string_view event,
                       std::string_view detail) override {
        events.push_back({utcMicros, std::string(event), std::string(detail)});
    }
    int count(std::string_view event) const {
        int n = 0;
        for (const auto& e : events) n += e.event == event ? 1 : 0;
        return n;
    }
    std::vector<ToldEvent> events;
};

class SetClock final : public UtcClock {
public:
    std::int64_t nowMicros() const noexcept override { return now.load(); }
    std::atomic<std::int64_t> now{0};
};

// One file as the memory writer kept it.
struct MemoryFile {
    std::filesystem::path path;
    std::int64_t startUtcMicros = 0;
    std::int64_t firstSample = 0;  // of everything written through the writer
    std::int64_t frames = 0;
    bool closed = false;
};

// Keeps no samples, only where each file begins and ends in the stream of
// frames written, and checks each write's first and last frame against
// `expected` (sample by index of that stream): a sample missing or repeated
// shows as a mismatch.
class MemoryWriter final : public SoundFileWriter {
public:
    struct Record {
        std::vector<MemoryFile> files;
        std::int64_t framesWritten = 0;
        std::int64_t mismatches = 0;
        // Fail every open, or every write once this many frames are written in all.
        bool failOpens = false;
        std::int64_t failWritesAfter = -1;
        Sample (*expected)(std::int64_t) = nullptr;  // the cleaned channel; null: not checked
    };
    explicit MemoryWriter(std::shared_ptr<Record> record) : record_(std::move(record)) {}

    bool open(const std::filesystem::path& path, RecordingFormat, int channels,
              std::int64_t startUtcMicros) override {
        if (record_->failOpens) {
            error_ = path.string() + ": Permission denied";
            return false;
        }
        channels_ = channels;
        record_->files.push_back({path, startUtcMicros, record_->framesWritten, 0, false});
        return true;
    }
    bool write(const Sample* frames, std::int64_t count) override {
        Record& r = *record_;
        std::int64_t allowed = count;
        if (r.failWritesAfter >= 0)
            allowed =
                std::min(count, std::max<std::int64_t>(0, r.failWritesAfter - r.framesWritten));
        // Each write is a piece of one block, copied whole: its ends tell
        // where it sits in the stream.
        for (const std::int64_t i : {std::int64_t{0}, allowed - 1}) {
            if (r.expected == nullptr || i < 0) continue;
            if (frames[i * channels_ + channels_ - 1] != r.expected(r.framesWritten + i))
                ++r.mismatches;
        }
        r.framesWritten += allowed;
        r.files.back().frames += allowed;
        if (allowed < count) {
            error_ = "No space left on device";
            return false;
        }
        return true;
    }
    void secure() override {}
    std::int64_t close() override {
        if (record_->files.empty() || record_->files.back().closed) return 0;
        record_->files.back().closed = true;
        return record_->files.back().frames;
    }
    const std::string& error() const override { return error_; }

private:
    std::shared_ptr<Record> record_;
    int channels_ = 1;
    std::string error_;
};

// Every frame of a sound file, channels interleaved, with its channel count;
// empty when libsndfile cannot open it.
struct FileSound {
    int channels = 0;
    std::vector<Sample> samples;
};
FileSound readSound(const std::filesystem::path& path);

// 2026-12-18T00:00:00Z, a day the tests start from.
inline constexpr std::int64_t kTestDayMicros = 1'797'552'000'000'000LL;

}  // namespace brimvale::test
