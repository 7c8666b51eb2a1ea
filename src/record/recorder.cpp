/*
 * Runs one recording at a time on a thread of its own: blocks queued by the tap are taken in
 * order, dated, written to file, summed into minute figures and offered to the event clips. start
 * builds the run's parts before the thread exists and stop frees them after joining it, so the
 * thread uses them without a lock; the published status alone is guarded by a mutex. Between
 * blocks the same thread lets the writer fill in silence and compares the stream's counters and
 * health with what it last told.
 */
#include "recorder.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "dsp/setting_names.h"

namespace brimvale {

Recorder::Recorder(const UtcClock& clock, RecorderEvents& events)
    : clock_(clock), events_(events), tap_(std::make_unique<RecordingTap>(clock)) {}

Recorder::~Recorder() { stop("the recorder closed"); }

// No lock guards these: the writer thread reads both, so they may change only while no run is on,
// and the counters must outlive the run.
void Recorder::watchStream(const LiveStreamCounters* counters,
                           std::function<StreamHealth()> health) {
    counters_ = counters;
    health_ = std::move(health);
}

std::string Recorder::start(const RecordingSettings& settings,
                            std::unique_ptr<SoundFileWriter> writer) {
    if (recording()) return "already recording";
    if (const auto problem = settingsProblem(settings); !problem.empty()) {
        return std::string(problem);
    }
    std::error_code ec;
    std::filesystem::create_directories(settings.folder, ec);
    if (!std::filesystem::is_directory(settings.folder, ec)) {
        return "cannot make the folder " + settings.folder.string() +
               (ec ? ": " + ec.message() : std::string());
    }
    // Whatever a block event queued after the last stop is not this run's.
    while (tap_->front() != nullptr) tap_->pop();
    writer_ = std::make_unique<RecordingWriter>(settings, std::move(writer), events_);
    spectrograms_ = std::make_unique<FileSpectrograms>(settings.fileMinutes, events_);
    writer_->setFileObserver(spectrograms_.get());
    minutes_ = std::make_unique<MinuteSummary>();
    clips_ = settings.events.on
                 ? std::make_unique<EventClips>(settings, makeRecordingFileWriter(), events_)
                 : nullptr;
    anyBlock_ = false;
    lastHealth_ = StreamHealth::Flowing;
    // The counters may have grown before this run; taking them as the starting point means only
    // later growth is told.
    if (counters_ != nullptr) {
        lateInput_ = counters_->captureBehind.load();
        surplus_ = counters_->captureSurplusBlocks.load();
        eventsDropped_ = counters_->eventsDropped.load();
        captureDropped_ = counters_->captureDroppedSamples.load();
        playbackGaps_ = counters_->playbackGaps.load();
    }
    nextWatch_ = 0;
    stopping_.store(false);
    // The run begins with the first block: its clock reading anchors the timeline.
    tap_->listen(true);
    thread_ = std::thread([this] { run(); });
    return {};
}

void Recorder::stop(std::string_view why) {
    if (!thread_.joinable()) return;
    stopWhy_ = why;
    // Listening ends before the thread is told to finish, so its final pass can empty the queue
    // instead of chasing new blocks.
    tap_->listen(false);
    stopping_.store(true);
    thread_.join();
    clips_.reset();
    // Before the spectrograms, to which the writer holds a bare pointer.
    writer_.reset();
    spectrograms_.reset();
    minutes_.reset();
    publishStatus();
}

// Stops only when asked and after it has written every block handed over by
// then; a block event still running as listening ends may leave one block in
// the queue, which the next start discards.
void Recorder::run() {
    for (;;) {
        // Read before the queue is drained: if stop is asked for during the drain, one more full
        // pass follows, so blocks queued up to then are still taken.
        const bool last = stopping_.load();
        bool any = false;
        while (const RecordedBlock* block = tap_->front()) {
            take(*block);
            tap_->pop();
            any = true;
        }
        // Only when no block was waiting may the clock call for silence: otherwise the lag is this
        // thread's and the sound still exists. Before the first block there is no timeline to
        // fill.
        if (!any && anyBlock_) writer_->idle(clock_.nowMicros());
        watch();
        publishStatus();
        if (last) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kWakeMillis));
    }
    if (clips_ != nullptr) clips_->finish();
    // The unfinished minute is told before end, which leaves recording-stopped as the last event.
    if (minutes_->closeMinute()) tellMinute();
    writer_->end(stopWhy_);
}

void Recorder::take(const RecordedBlock& block) {
    const TappedBlock& tapped = block.tapped;
    // The clock was read when the block was processed, so its first sample lies one block earlier:
    // 512 blocks being 20.48 s, a block is 40 ms, and a reading of 10.000 s dates it 9.960 s.
    const std::int64_t firstSample = block.clockMicros - kBlockMicros;
    // begin must come first: addLostBlocks ignores its count until the timeline has started.
    if (!anyBlock_) writer_->begin(firstSample);
    writer_->addLostBlocks(block.lostBefore);
    const bool both = writer_->settings().channels == RecordedChannels::InputAndCleaned;
    // What the chain ran, told before the block it first applies to.
    const auto tell = [&](std::string_view name, const std::string& detail) {
        events_.recorderEvent(writer_->timeNow(), name, detail);
    };
    if (!anyBlock_ || tapped.mode != last_.mode || tapped.canceller != last_.canceller) {
        std::string detail = "mode " + std::string(nameOf(tapped.mode));
        if (isHumMode(tapped.mode))
            detail += ", canceller " + std::string(nameOf(tapped.canceller));
        tell("processing", detail);
    }
    // guardActions is a running total: 3 before and 5 now tells 2. The first block is passed over,
    // as last_ may still hold an earlier run's total.
    if (anyBlock_ && tapped.guardActions > last_.guardActions) {
        tell("guard", "the canceller's stability guard acted " +
                          std::to_string(tapped.guardActions - last_.guardActions) +
                          " time(s): it had begun to run away");
    }
    // Set before addBlock, which may open a file and begin its picture with this value; a change
    // in the middle of a file shows only in the next one's.
    spectrograms_->setMainsHz(humFrequencyOf(tapped.mode));
    const std::int64_t silentBefore = writer_->silentBlocks();
    writer_->addBlock(both ? tapped.input.data() : nullptr, tapped.output.data(), firstSample);
    // addBlock has moved the timeline past this block, so its first sample is one block back.
    // Minutes and clips thus use the recording's dates, not the raw clock's.
    const std::int64_t blockUtc = writer_->timeNow() - kBlockMicros;
    if (minutes_->addBlock(tapped.input.data(), blockUtc)) tellMinute();
    if (clips_ != nullptr) {
        if (const std::int64_t gap = writer_->silentBlocks() - silentBefore; gap > 0) {
            clips_->addGap(gap, blockUtc);
        }
        const Sample* frames = tapped.output.data();
        if (both) {
            for (int i = 0; i < kBlockSamples; ++i) {
                frames_[std::size_t(2 * i)] = tapped.input[std::size_t(i)];
                frames_[std::size_t(2 * i + 1)] = tapped.output[std::size_t(i)];
            }
            frames = frames_.data();
        }
        clips_->addBlock(tapped.input.data(), frames, blockUtc, humFrequencyOf(tapped.mode));
    }
    last_.mode = tapped.mode;
    last_.canceller = tapped.canceller;
    last_.guardActions = tapped.guardActions;
    anyBlock_ = true;
}

// Once a second: what the stream's counters and health say changed.
void Recorder::watch() {
    const std::int64_t now = clock_.nowMicros();
    // nextWatch_ starts at 0, so the first look comes with the first block taken; before that
    // there is no timeline to date events by.
    if (!anyBlock_ || now < nextWatch_) return;
    nextWatch_ = now + kMicrosPerSecond;
    const auto tell = [&](std::string_view name, const std::string& detail) {
        events_.recorderEvent(writer_->timeNow(), name, detail);
    };
    if (counters_ != nullptr) {
        // Growth since the last look; a counter that fell gives 0 and becomes the new base: 10 to
        // 14 tells 4, a fall to 0 tells nothing, then 2 tells 2.
        const auto grew = [](std::uint64_t now_, std::uint64_t& before) {
            const std::uint64_t more = now_ > before ? now_ - before : 0;
            before = now_;
            return more;
        };
        if (const auto n = grew(counters_->captureBehind.load(), lateInput_); n > 0) {
            tell("late-input",
                 std::to_string(n) + " block(s) of input came late: silence in their place");
        }
        if (const auto n = grew(counters_->captureSurplusBlocks.load(), surplus_); n > 0) {
            tell("input-dropped",
                 std::to_string(n) + " block(s) of input dropped: the input ran ahead");
        }
        if (const auto n = grew(counters_->captureDroppedSamples.load(), captureDropped_); n > 0) {
            tell("input-dropped",
                 std::to_string(n) + " input samples dropped while the program stalled");
        }
        if (const auto n = grew(counters_->playbackGaps.load(), playbackGaps_); n > 0) {
            tell("output-gap", std::to_string(n) +
                                   " time(s) the output found no block ready and played silence "
                                   "(the recording holds the blocks as made)");
        }
        if (const auto n = grew(counters_->eventsDropped.load(), eventsDropped_); n > 0) {
            tell("blocks-dropped", std::to_string(n) + " block event(s) dropped");
        }
    }
    if (health_) {
        const StreamHealth health = health_();
        if (health != lastHealth_) {
            if (health == StreamHealth::Flowing) {
                tell("stream-flowing", "the sound stream is back");
            } else {
                // Any state other than Flowing and PlaybackLost is told as capture-lost.
                tell(health == StreamHealth::PlaybackLost ? "playback-lost" : "capture-lost",
                     health == StreamHealth::PlaybackLost
                         ? "the output stream is gone: waiting for it"
                         : "the input stream is gone: recording silence");
            }
            lastHealth_ = health;
        }
    }
}

void Recorder::tellMinute() {
    const MinuteFigures& m = minutes_->last();
    char mains[32] = "not measured";
    if (m.mainsHz > 0) std::snprintf(mains, sizeof mains, "%.3f Hz", m.mainsHz);
    char detail[160];
    std::snprintf(detail, sizeof detail,
                  "input rms %.1f dBFS, peak %.1f dBFS, mains %s, %ld clipped", m.rmsDbfs,
                  m.peakDbfs, mains, m.clippedSamples);
    // Dated by the minute's start though told after its last block, so this event can carry an
    // earlier time than some already told.
    events_.recorderEvent(m.minuteUtcMicros, "minute", detail);
    if (m.clippedSamples > 0) {
        events_.recorderEvent(
            m.minuteUtcMicros, "clipping",
            std::to_string(m.clippedSamples) + " input samples at full scale in this minute");
    }
}

void Recorder::publishStatus() {
    // Filled in aside and moved in under the lock, so a caller of status waits for a move, not for
    // the writer's figures.
    RecorderStatus status;
    // The writer is there from start until stop has joined its thread.
    if (writer_ != nullptr) {
        status.recording = true;
        status.paused = writer_->paused();
        status.file = writer_->currentFrames() > 0 || !writer_->paused()
                          ? writer_->currentFile().filename().string()
                          : std::string();
        status.fileSamples = writer_->currentFrames();
        status.samples = writer_->samples();
        status.filesClosed = writer_->filesClosed();
        status.silentBlocks = writer_->silentBlocks();
    }
    std::lock_guard lock(statusMutex_);
    status_ = std::move(status);
}

RecorderStatus Recorder::status() const {
    std::lock_guard lock(statusMutex_);
    return status_;
}

}  // namespace brimvale
