#pragma once
// The recorder's writer side, one thread, no hand-off of its own: takes each
// block of what was played (and of the input, when both are recorded) in
// order, carries the UTC time by the sample count, cuts files on whole UTC
// boundaries, fills what the stream did not deliver with silence, and pauses
// and resumes around a full disk, a missing folder or a refused write. Tests
// drive it directly with a clock of their own; the Recorder drives it from
// the hand-off on its thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "recorder_events.h"
#include "recording_settings.h"
#include "sample_timeline.h"
#include "sound_file_writer.h"

namespace brimvale {

// What else follows each recording file: its spectrogram, for one. Called on
// the writer thread.
class RecordingFileObserver {
public:
    virtual void fileOpened(const std::filesystem::path& path, std::int64_t startUtcMicros) = 0;
    // Each block that began in the file (output only; the first and last may
    // straddle its ends); `gapBlocks` of silence where the stream gave nothing.
    virtual void fileBlock(const Sample* output) = 0;
    virtual void fileGap(std::int64_t gapBlocks) = 0;
    virtual void fileClosed(const std::filesystem::path& path, std::int64_t frames) = 0;

protected:
    ~RecordingFileObserver() = default;
};

class RecordingWriter {
public:
    // Silence is filled in once the clock is this far ahead of what came.
    static constexpr std::int64_t kGapMicros = kMicrosPerSecond;
    // A paused recording tries again this often.
    static constexpr std::int64_t kRetryMicros = 5 * kMicrosPerSecond;
    // Written files are made safe against a crash this often.
    static constexpr int kSecureEveryBlocks = kBlocksPerSecond;

    RecordingWriter(RecordingSettings settings, std::unique_ptr<SoundFileWriter> writer,
                    RecorderEvents& events);
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    void setFileObserver(RecordingFileObserver* observer) noexcept { fileObserver_ = observer; }

    // The first sample to come is at utcMicros (the system clock's reading).
    void begin(std::int64_t utcMicros);
    // One block; clockMicros is the system clock's time of its first sample.
    // input may be null when only the cleaned sound is recorded.
    void addBlock(const Sample* input, const Sample* output, std::int64_t clockMicros);
    // Blocks that never reached the writer (the hand-off was full): silence.
    void addLostBlocks(std::int64_t blocks);
    // Nothing waiting: a lost stream's silence, a paused recording's retry.
    void idle(std::int64_t nowMicros);
    // Closes the current file; the writer can begin again.
    void end(std::string_view why);

    const RecordingSettings& settings() const noexcept { return settings_; }
    bool paused() const noexcept { return paused_; }
    // Samples of the timeline so far, recorded or not.
    std::int64_t samples() const noexcept { return next_; }
    std::int64_t timeNow() const noexcept { return timeline_.correctedTimeOf(next_); }
    const SampleTimeline& timeline() const noexcept { return timeline_; }
    const std::filesystem::path& currentFile() const noexcept { return path_; }
    std::int64_t currentFrames() const noexcept { return open_ ? next_ - fileStart_ : 0; }
    int filesClosed() const noexcept { return filesClosed_; }
    std::int64_t silentBlocks() const noexcept { return silentBlocks_; }
    // The largest drift seen before a re-anchoring, and how many there were.
    std::int64_t largestDriftMicros() const noexcept { return largestDrift_; }
    int reanchors() const noexcept { return reanchors_; }

private:
    void write(const Sample* input, const Sample* output, int count);
    void writeSilence(std::int64_t blocks);
    bool openFile();
    void closeFile(std::string_view why);
    void pause(const std::string& reason);
    void tryResume(std::int64_t nowMicros);
    std::string whyFailed(const std::string& writerError) const;
    void event(std::string_view name, std::string_view detail);

    RecordingSettings settings_;
    std::unique_ptr<SoundFileWriter> writer_;
    RecorderEvents& events_;
    RecordingFileObserver* fileObserver_ = nullptr;
    int channels_ = 1;

    SampleTimeline timeline_;
    std::int64_t next_ = 0;  // the timeline's next sample
    bool begun_ = false;
    bool gapOpen_ = false;
    std::int64_t gapStart_ = 0;  // the sample where the open gap began
    std::int64_t silentBlocks_ = 0;

    bool open_ = false;
    std::filesystem::path path_;
    std::int64_t fileStart_ = 0;     // its first sample
    std::int64_t fileBoundary_ = 0;  // the UTC boundary it ends on
    int blocksSinceSecure_ = 0;
    int filesClosed_ = 0;

    bool paused_ = false;
    std::int64_t retryAt_ = 0;

    std::int64_t largestDrift_ = 0;
    int reanchors_ = 0;

    std::array<Sample, 2 * kBlockSamples> frames_{};
};

}  // namespace brimvale
