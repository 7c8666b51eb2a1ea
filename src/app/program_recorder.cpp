/*
 * Turns the recorder's events into day-log lines and the short notes the window reads. Starting
 * makes a new log for the chosen folder and empties the notes before the recorder runs. Each event
 * is then written first and noted second, under separate locks that are never held together.
 */
#include "program_recorder.h"

#include "record/day_log.h"
#include "recorder_attachment.h"

namespace brimvale {

ProgramRecorder::ProgramRecorder(AudioEngine& engine, const UtcClock* clock)
    : clock_(clock != nullptr ? *clock : systemClock_), recorder_(clock_, *this) {
    attached_ = attachRecorder(engine, recorder_);
}

// Stops here, not in the member's own destructor: the log, the notes and their mutexes are
// declared after recorder_ and so are destroyed before it.
ProgramRecorder::~ProgramRecorder() { recorder_.stop("the program closed"); }

std::string ProgramRecorder::start(const RecordingSettings& settings) {
    if (!attached_) return "recording is not available: the sound engine has no room for it";
    if (recorder_.recording()) return "already recording";
    {
        std::lock_guard lock(logMutex_);
        dayLog_ = std::make_unique<DayLog>(settings.folder);
    }
    {
        std::lock_guard lock(notesMutex_);
        notes_ = {};
    }
    settings_ = settings;
    return recorder_.start(settings);
}

void ProgramRecorder::stop(std::string_view why) { recorder_.stop(why); }

RecordingNotes ProgramRecorder::notes() const {
    std::lock_guard lock(notesMutex_);
    return notes_;
}

void ProgramRecorder::recorderEvent(std::int64_t utcMicros, std::string_view event,
                                    std::string_view detail) {
    bool logged = true;
    std::string logError;
    {
        std::lock_guard lock(logMutex_);
        if (dayLog_ != nullptr && !dayLog_->write(utcMicros, event, detail)) {
            logged = false;
            logError = dayLog_->lastError();
        }
    }
    std::lock_guard lock(notesMutex_);
    // Set afresh at every event, so one successful write clears an earlier problem.
    notes_.logProblem = logged ? std::string() : "the day log cannot be written: " + logError;
    if (event == "recording-paused") notes_.pause = detail;
    if (event == "recording-resumed" || event == "recording-started") notes_.pause.clear();
    if (event == "stream-lost" || event == "capture-lost") {
        // Keeps eight characters from index 11, the time of day; substr throws if the text is
        // shorter than 11.
        notes_.streamGap = "no sound since " + utcMillisText(utcMicros).substr(11, 8) +
                           " UTC: recording silence until it comes back";
    }
    if (event == "stream-back" || event == "stream-flowing" || event == "recording-started") {
        notes_.streamGap.clear();
    }
}

}  // namespace brimvale
