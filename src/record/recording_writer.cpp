/*
 * Turns blocks that may come late or not at all into sound files that follow the clock. Everything
 * turns on next_, the timeline position of the next sample: addBlock and idle compare it with the
 * clock and fill any gap with silence, and all sound goes through write, which moves it on, opens
 * files and cuts them at their time boundary. A failing disk or missing folder pauses the writing
 * but not the position, so a file opened after the pause is still dated by the timeline. Before
 * begin, addBlock begins by itself, while addLostBlocks, idle and end do nothing.
 */
#include "recording_writer.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "retention.h"

namespace brimvale {
namespace {

std::string secondsText(std::int64_t samples) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", double(samples) / kSampleRate);
    return text;
}

const char* formatName(RecordingFormat format) {
    return format == RecordingFormat::Flac ? "FLAC" : "WAV (Broadcast Wave)";
}

}  // namespace

RecordingWriter::RecordingWriter(RecordingSettings settings,
                                 std::unique_ptr<SoundFileWriter> writer, RecorderEvents& events)
    : settings_(std::move(settings)),
      writer_(std::move(writer)),
      events_(events),
      channels_(channelCount(settings_.channels)) {}

// Can still close a file and so call the observer, which must therefore outlive the writer.
RecordingWriter::~RecordingWriter() {
    if (begun_) end("the recorder closed");
}

void RecordingWriter::event(std::string_view name, std::string_view detail) {
    events_.recorderEvent(timeNow(), name, detail);
}

// Opens no file; the first write does. The event comes last because its time is taken from the
// timeline just started.
void RecordingWriter::begin(std::int64_t utcMicros) {
    timeline_.start(utcMicros);
    next_ = 0;
    begun_ = true;
    gapOpen_ = false;
    paused_ = false;
    std::string detail = "in " + settings_.folder.string() + ", " + formatName(settings_.format) +
                         ", " + std::to_string(settings_.fileMinutes) + "-minute files, " +
                         (channels_ == 2 ? "input left and cleaned right" : "cleaned sound");
    event("recording-started", detail);
}

void RecordingWriter::addBlock(const Sample* input, const Sample* output,
                               std::int64_t clockMicros) {
    if (!begun_) begin(clockMicros);
    if (paused_ && clockMicros >= retryAt_) tryResume(clockMicros);
    // Where the clock puts this block: far ahead of the timeline means the
    // stream delivered nothing for a while; that time is recorded as silence.
    const std::int64_t ahead = timeline_.sampleAt(clockMicros) - next_;
    // Opening a gap takes a lag above kGapMicros, so ordinary lateness adds no silence; once a gap
    // is open, anything over half a block is filled so that the block lands where the clock puts
    // it. The fill is rounded to the nearest block: 2.6 blocks ahead writes 3, 2.4 writes 2.
    const bool behind = gapOpen_ ? ahead > kBlockSamples / 2 : microsOfSamples(ahead) > kGapMicros;
    if (behind) {
        if (!gapOpen_) {
            gapOpen_ = true;
            gapStart_ = next_;
        }
        writeSilence((ahead + kBlockSamples / 2) / kBlockSamples);
    }
    // Also reached when idle has already filled enough, so a gap's end is reported once, whichever
    // method opened it.
    if (gapOpen_) {
        gapOpen_ = false;
        event("stream-back", "silence recorded from " +
                                 isoMillis(timeline_.correctedTimeOf(gapStart_)) + " for " +
                                 secondsText(next_ - gapStart_));
    }
    // After the silence, so the reading is paired with this block's own position and not with the
    // start of the gap.
    timeline_.observe(next_, clockMicros);
    write(input, output, kBlockSamples);
}

void RecordingWriter::addLostBlocks(std::int64_t blocks) {
    if (!begun_ || blocks <= 0) return;
    event("recorder-overrun", "the disk held the recorder up too long: " +
                                  secondsText(blocks * kBlockSamples) + " recorded as silence");
    writeSilence(blocks);
}

void RecordingWriter::idle(std::int64_t nowMicros) {
    if (!begun_) return;
    if (paused_ && nowMicros >= retryAt_) tryResume(nowMicros);
    const std::int64_t ahead = timeline_.sampleAt(nowMicros) - next_;
    // Applies inside an open gap too: each fill leaves a lag of about half a gap, and the next
    // waits until it exceeds a whole one.
    if (microsOfSamples(ahead) <= kGapMicros) return;
    if (!gapOpen_) {
        gapOpen_ = true;
        gapStart_ = next_;
        event("stream-lost", "no sound has come for a second: recording silence until it does");
    }
    // Stays half a gap behind the clock, so a block that was only late still
    // follows on where it belongs.
    writeSilence((ahead - samplesCovering(kGapMicros / 2)) / kBlockSamples);
}

void RecordingWriter::end(std::string_view why) {
    if (!begun_) return;
    if (open_) closeFile(why);
    event("recording-stopped", why);
    begun_ = false;
}

void RecordingWriter::writeSilence(std::int64_t blocks) {
    for (std::int64_t i = 0; i < blocks; ++i) {
        write(nullptr, nullptr, kBlockSamples);
        ++silentBlocks_;
    }
}

void RecordingWriter::write(const Sample* input, const Sample* output, int count) {
    int done = 0;
    bool told = false;
    while (done < count) {
        // A failed open has set paused_, so the next turn skips this and only counts the samples.
        if (!open_ && !paused_ && !openFile()) continue;
        int take = count - done;
        if (open_) {
            // A block can straddle two files: with 100 samples left to the boundary, the first
            // turn writes 100, the next closes the file and the one after opens another for the
            // rest.
            const std::int64_t end = timeline_.sampleAt(fileBoundary_);
            if (end <= next_) {
                closeFile("its length is reached");
                // Re-anchoring waits for this point between two files, so the jump does not fall
                // inside one.
                const std::int64_t before = timeline_.drift();
                if (const std::int64_t jump = timeline_.reanchor(next_); jump != 0) {
                    ++reanchors_;
                    largestDrift_ = std::max(largestDrift_, before < 0 ? -before : before);
                    char detail[160];
                    std::snprintf(detail, sizeof detail,
                                  "the time carried by the sample count had run %.1f ms %s the "
                                  "system clock; file times follow the system clock again",
                                  double(before < 0 ? -before : before) / 1000.0,
                                  before > 0 ? "ahead of" : "behind");
                    event("clock-reanchored", detail);
                }
                continue;
            }
            // The observer gets the whole block once, with the file that takes its first part,
            // even when the rest goes to the next file.
            if (!told && fileObserver_ != nullptr) {
                if (output != nullptr) {
                    fileObserver_->fileBlock(output);
                } else {
                    fileObserver_->fileGap(1);
                }
                told = true;
            }
            take = int(std::min<std::int64_t>(take, end - next_));
            for (int i = 0; i < take; ++i) {
                const Sample cleaned = output != nullptr ? output[done + i] : Sample{0};
                if (channels_ == 2) {
                    frames_[std::size_t(2 * i)] = input != nullptr ? input[done + i] : Sample{0};
                    frames_[std::size_t(2 * i + 1)] = cleaned;
                } else {
                    frames_[std::size_t(i)] = cleaned;
                }
            }
            if (!writer_->write(frames_.data(), take)) pause(whyFailed(writer_->error()));
        }
        // Moves on whether the part was written, failed or fell in a pause: the position follows
        // time, not the file's length.
        next_ += take;
        done += take;
    }
    if (open_ && ++blocksSinceSecure_ >= kSecureEveryBlocks) {
        blocksSinceSecure_ = 0;
        // A folder taken away (a disk unmounted, the folder deleted) leaves
        // writes to the open file succeeding into nowhere: look once a second.
        std::error_code ec;
        if (!std::filesystem::is_directory(settings_.folder, ec)) {
            pause(whyFailed({}));
        } else {
            writer_->secure();
        }
    }
}

bool RecordingWriter::openFile() {
    const std::int64_t start = timeline_.correctedTimeOf(next_);
    const std::string stem = recordingStem(start);
    const std::string extension(extensionOf(settings_.format));
    // A file of the same second from an earlier run (restarted within the
    // second, or on the same boundary) is never replaced: this one takes a suffix.
    std::filesystem::path path = settings_.folder / (stem + extension);
    std::error_code ec;
    // With the plain name and -2 both taken, this file becomes -3.
    for (int n = 2; std::filesystem::exists(path, ec) && n < 1000; ++n) {
        path = settings_.folder / (stem + "-" + std::to_string(n) + extension);
    }
    if (!writer_->open(path, settings_.format, channels_, start)) {
        pause(whyFailed(writer_->error()));
        return false;
    }
    open_ = true;
    path_ = path;
    fileStart_ = next_;
    // The end is kept as a time and turned into a sample position in write, so it follows the
    // timeline rather than a count from the file's start.
    fileBoundary_ = nextBoundary(start, settings_.fileMinutes);
    blocksSinceSecure_ = 0;
    event("file-opened", path_.filename().string());
    if (fileObserver_ != nullptr) fileObserver_->fileOpened(path_, start);
    return true;
}

void RecordingWriter::closeFile(std::string_view why) {
    const std::int64_t frames = writer_->close();
    open_ = false;
    const std::string name = path_.filename().string();
    // The observer is not told of an empty file's close, so it must cope with two fileOpened calls
    // in a row.
    if (frames == 0) {
        // Nothing in it: no empty file is left behind.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        event("file-removed", name + " held no sound");
    } else {
        ++filesClosed_;
        event("file-closed", name + ", " + std::to_string(frames) + " samples (" +
                                 secondsText(frames) + "), " + std::string(why));
        if (fileObserver_ != nullptr) fileObserver_->fileClosed(path_, frames);
    }
    // Runs between files, after the observer is done with the closed one, so no file is being
    // written while old ones are deleted.
    if (settings_.keepDays > 0 || settings_.keepBytes > 0) {
        const RetentionResult kept =
            applyRetention(settings_.folder, settings_.keepDays, settings_.keepBytes, timeNow());
        for (const std::string& removed : kept.removed) {
            event("file-deleted", removed + ", to keep within the retention limit");
        }
        if (!kept.error.empty()) event("retention-failed", kept.error);
    }
}

void RecordingWriter::pause(const std::string& reason) {
    // Closing first ends the file with what it holds so far; a later resume goes on in a new one.
    if (open_) closeFile("recording paused");
    paused_ = true;
    retryAt_ = timeNow() + kRetryMicros;
    event("recording-paused", reason + "; live sound and the history go on, trying again every " +
                                  std::to_string(kRetryMicros / kMicrosPerSecond) + " s");
}

// Resumes only once the folder is there and has room for a few seconds, so a
// disk that is still full does not make a file per try.
void RecordingWriter::tryResume(std::int64_t nowMicros) {
    // Set before the checks, so each failed try waits the full period.
    retryAt_ = nowMicros + kRetryMicros;
    std::error_code ec;
    if (!std::filesystem::is_directory(settings_.folder, ec)) return;
    const auto space = std::filesystem::space(settings_.folder, ec);
    const std::uint64_t needed =
        std::uint64_t(10 * kSampleRate * kBytesPerSample) * std::uint64_t(channels_);
    // On failure space gives the largest possible figure, so ec must be tested as well.
    if (ec || space.available < needed) return;
    paused_ = false;
    event("recording-resumed", "the folder can be written again: a new file begins");
}

// Looks for the cause step by step: folder gone, then less than ten seconds of room, then the
// writer's own words. The ten seconds match tryResume, so a disk called full here is held to be
// full there too.
std::string RecordingWriter::whyFailed(const std::string& writerError) const {
    const std::string folder = settings_.folder.string();
    std::error_code ec;
    if (!std::filesystem::is_directory(settings_.folder, ec)) {
        return "recording paused: the folder " + folder + " is missing";
    }
    const auto space = std::filesystem::space(settings_.folder, ec);
    if (!ec && space.available < std::uint64_t(kSampleRate * kBytesPerSample * 10 * channels_)) {
        return "recording paused: the disk holding " + folder + " is full";
    }
    return "recording paused: cannot write in " + folder + " (" + writerError + ")";
}

}  // namespace brimvale
