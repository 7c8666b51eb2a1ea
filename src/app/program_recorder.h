#pragma once
// The program's recorder: made with the panel, on the engine before its
// streams start, and kept until the panel goes, so that recording goes on
// while the Record window is closed and the window shows it when opened
// again. It says what happens in the day's log beside the recordings and
// keeps what the window shows of it. Nothing is remembered between runs.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "record/recorder.h"
#include "record/recorder_events.h"
#include "record/recording_settings.h"
#include "record/utc_clock.h"

namespace brimvale {

class AudioEngine;
class DayLog;

// What the window shows of the recorder's events: the latest of each kind
// that stands until another ends it. Copied out whole.
struct RecordingNotes {
    std::string pause;       // why recording is paused, while it is
    std::string streamGap;   // the sound stream is gone, since when
    std::string logProblem;  // the day log cannot be written
};

class ProgramRecorder final : private RecorderEvents {
public:
    // The engine must not have started; clock, when given, must outlive this.
    explicit ProgramRecorder(AudioEngine& engine, const UtcClock* clock = nullptr);
    ~ProgramRecorder();
    ProgramRecorder(const ProgramRecorder&) = delete;
    ProgramRecorder& operator=(const ProgramRecorder&) = delete;

    // False when the engine had no room for the recorder: the window then
    // says recording is not available.
    bool attached() const noexcept { return attached_; }

    // Starts recording with settings; empty on success, else why not (one
    // line). User-interface thread, as stop.
    std::string start(const RecordingSettings& settings);
    void stop(std::string_view why);
    bool recording() const noexcept { return recorder_.recording(); }
    // Those of the run under way, or of the last one.
    const RecordingSettings& settings() const noexcept { return settings_; }

    RecorderStatus status() const { return recorder_.status(); }
    RecordingNotes notes() const;

private:
    void recorderEvent(std::int64_t utcMicros, std::string_view event,
                       std::string_view detail) override;

    SystemUtcClock systemClock_;
    const UtcClock& clock_;
    Recorder recorder_;
    bool attached_ = false;
    RecordingSettings settings_;

    // The day log is written on the recorder's thread (and replaced by start
    // while no run is under way), under a lock of its own, so that the window
    // never waits for a line to reach the disk.
    std::mutex logMutex_;
    std::unique_ptr<DayLog> dayLog_;
    // Told on the recorder's thread, read on the user-interface thread.
    mutable std::mutex notesMutex_;
    RecordingNotes notes_;
};

}  // namespace brimvale
