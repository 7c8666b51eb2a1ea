#pragma once
// Continuous recording of what the program plays: the hand-off on the block
// event (RecordingTap) and a writer thread that does all the disk work
// (RecordingWriter, a spectrogram per file, event clips), with what the
// stream reports (late input, dropped blocks, a lost stream), the chain's
// changes (mode, canceller, the guard's actions) and the input's figures once
// a minute told as events. Made once per run and kept; recording
// starts and stops as often as asked. start and stop on one thread (the
// user-interface or main thread); status from any.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/live_stream_counters.h"
#include "audio/stream_health.h"
#include "event_clips.h"
#include "file_spectrograms.h"
#include "minute_summary.h"
#include "recorder_events.h"
#include "recording_settings.h"
#include "recording_tap.h"
#include "recording_writer.h"
#include "sound_file_writer.h"
#include "utc_clock.h"

namespace brimvale {

struct RecorderStatus {
    bool recording = false;
    bool paused = false;
    std::string file;  // the file being written, empty when none
    std::int64_t fileSamples = 0;
    std::int64_t samples = 0;  // of the whole run, recorded or not
    int filesClosed = 0;
    std::int64_t silentBlocks = 0;  // filled in for a stream that gave nothing
};

class Recorder {
public:
    // The writer thread wakes this often when nothing waits; a third of the
    // time a block takes would do, this is gentler on a small machine.
    static constexpr int kWakeMillis = 20;

    Recorder(const UtcClock& clock, RecorderEvents& events);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Goes on the engine's chain before its streams start.
    RecordingTap& tap() noexcept { return *tap_; }

    // What the stream reports, watched while recording: its counters (late
    // input, dropped blocks) and health. Before start; either may be absent.
    void watchStream(const LiveStreamCounters* counters, std::function<StreamHealth()> health);

    // Starts recording; empty on success, else why not (one line). The folder
    // is made if it does not exist yet.
    std::string start(const RecordingSettings& settings,
                      std::unique_ptr<SoundFileWriter> writer = makeRecordingFileWriter());
    // Closes the current file with everything handed over so far. Waits for
    // the writer thread.
    void stop(std::string_view why);
    bool recording() const noexcept { return thread_.joinable(); }

    RecorderStatus status() const;

private:
    void run();
    void take(const RecordedBlock& block);
    void watch();
    void publishStatus();
    void tellMinute();

    const UtcClock& clock_;
    RecorderEvents& events_;
    std::unique_ptr<RecordingTap> tap_;
    const LiveStreamCounters* counters_ = nullptr;
    std::function<StreamHealth()> health_;

    // The run's parts, made by start: the writer, each file's spectrogram,
    // the minute's figures, event clips when asked for.
    std::unique_ptr<RecordingWriter> writer_;
    std::unique_ptr<FileSpectrograms> spectrograms_;
    std::unique_ptr<MinuteSummary> minutes_;
    std::unique_ptr<EventClips> clips_;
    std::array<Sample, 2 * kBlockSamples> frames_{};
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::string stopWhy_;

    // The writer thread's own: what it has told so far.
    bool anyBlock_ = false;
    TappedBlock last_;
    std::uint64_t lateInput_ = 0, surplus_ = 0, eventsDropped_ = 0, captureDropped_ = 0;
    std::uint64_t playbackGaps_ = 0;
    StreamHealth lastHealth_ = StreamHealth::Flowing;
    std::int64_t nextWatch_ = 0;

    mutable std::mutex statusMutex_;
    RecorderStatus status_;
};

}  // namespace brimvale
