/*
 * Keeps the latest blocks in a ring and feeds the input to a detector; when that confirms a rise,
 * a clip is opened and the ring's lead-in is copied into it. Later blocks are appended as they
 * arrive until a countdown reaches zero, and the clip is then closed and its spectrogram written.
 * Gaps take the same path as silence. At most one clip is open at a time, and clipOpen_ may turn
 * false inside any append, by completion or by a failed write.
 */
#include "event_clips.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "utc_time.h"

namespace brimvale {
namespace {

// Rounds up, so a part of a block counts as a whole one.
int blocksIn(double seconds) { return int(std::ceil(seconds * kBlocksPerSecond)); }

}  // namespace

EventClips::EventClips(const RecordingSettings& settings, std::unique_ptr<SoundFileWriter> writer,
                       RecorderEvents& events)
    : settings_(settings.events),
      folder_(settings.folder),
      channels_(channelCount(settings.channels)),
      writer_(std::move(writer)),
      events_(events),
      detector_(settings.events.rule),
      picture_(blocksIn(settings.events.beforeSeconds + settings.events.afterSeconds) + 2),
      ringBlocks_(blocksIn(settings.events.beforeSeconds + settings.events.rule.holdSeconds) + 2),
      cleaned_(kBlockSamples),
      silence_(std::size_t(channels_ * kBlockSamples)) {
    // Sized here and not in the initializer list because ring_ is declared, and so initialized,
    // before ringBlocks_.
    ring_.resize(std::size_t(ringBlocks_) * std::size_t(channels_ * kBlockSamples));
}

// Finishing reports an event, so the RecorderEvents object must outlive this one.
EventClips::~EventClips() { finish(); }

void EventClips::remember(const Sample* frames) {
    // newest_ starts at -1, so the first block lands in slot 0; once the ring is full the oldest
    // block is overwritten.
    newest_ = (newest_ + 1) % ringBlocks_;
    std::copy_n(frames, channels_ * kBlockSamples,
                ring_.begin() + std::ptrdiff_t(newest_) * channels_ * kBlockSamples);
    filled_ = std::min(filled_ + 1, ringBlocks_);
}

void EventClips::addBlock(const Sample* input, const Sample* frames, std::int64_t utcMicros,
                          int mainsHz) {
    // Stored before the detector runs, as startClip takes the current block from the ring. An open
    // clip gets its block directly, ahead of any startClip, so no block enters the same clip
    // twice.
    remember(frames);
    for (int i = 0; i < kBlockSamples; ++i)
        cleaned_[std::size_t(i)] = frames[i * channels_ + channels_ - 1];
    if (clipOpen_) appendToClip(frames, cleaned_.data());
    if (detector_.addBlock(input)) {
        const std::int64_t rise =
            utcMicros - std::int64_t(detector_.blocksSinceRise()) * kBlockMicros;
        events_.recorderEvent(rise, "event",
                              "the input rose " + std::to_string(int(settings_.rule.riseDb)) +
                                  " dB over its recent level" +
                                  (clipOpen_ ? " (within the clip being saved)" : ""));
        // A rise within an open clip is only reported; it neither starts another clip nor extends
        // the countdown.
        if (!clipOpen_) startClip(utcMicros, mainsHz);
    }
}

void EventClips::addGap(std::int64_t blocks, std::int64_t) {
    for (std::int64_t b = 0; b < blocks; ++b) {
        remember(silence_.data());
        if (clipOpen_) appendToClip(silence_.data(), nullptr);
    }
    // Blocks from before the gap no longer count towards the baseline or a rise under way.
    detector_.restart();
}

void EventClips::startClip(std::int64_t utcMicros, int mainsHz) {
    const int sinceRise = std::max(0, detector_.blocksSinceRise());
    riseUtcMicros_ = utcMicros - std::int64_t(sinceRise) * kBlockMicros;
    // The lead-in: from `before` ahead of the rise, as far back as the copy reaches.
    const int lead = std::min(filled_, sinceRise + blocksIn(settings_.beforeSeconds) + 1);
    // The newest block is one of the lead blocks, hence the minus one. With the rise 4 blocks ago
    // and 100 wanted before it, lead is 105 and the clip starts 104 blocks back.
    const std::int64_t startUtc = utcMicros - std::int64_t(lead - 1) * kBlockMicros;
    // FLAC where the build writes it; Broadcast Wave where it does not.
    constexpr RecordingFormat kClipFormat =
        kFlacRecording ? RecordingFormat::Flac : RecordingFormat::Wav;
    const std::string extension(extensionOf(kClipFormat));
    clipPath_ = folder_ / ("event-" + recordingStem(riseUtcMicros_) + extension);
    std::error_code ec;
    // A name already taken gets -2, -3 and so on; an error from exists ends the search instead of
    // throwing.
    for (int n = 2; std::filesystem::exists(clipPath_, ec) && n < 1000; ++n) {
        clipPath_ = folder_ / ("event-" + recordingStem(riseUtcMicros_) + "-" + std::to_string(n) +
                               extension);
    }
    if (!writer_->open(clipPath_, kClipFormat, channels_, startUtc)) {
        events_.recorderEvent(riseUtcMicros_, "event-clip-failed", writer_->error());
        return;
    }
    clipOpen_ = true;
    picture_.begin(startUtc, mainsHz);
    // Zero turns off the countdown in appendToClip, so the clip cannot finish in the middle of its
    // lead-in.
    blocksToGo_ = 0;
    for (int k = lead - 1; k >= 0; --k) {
        // Oldest block first. Adding ringBlocks_ keeps the index from going negative: with 10
        // slots, newest_ 2 and k 5, the slot is 7.
        const int slot = (newest_ - k + ringBlocks_) % ringBlocks_;
        const Sample* frames = ring_.data() + std::ptrdiff_t(slot) * channels_ * kBlockSamples;
        for (int i = 0; i < kBlockSamples; ++i)
            cleaned_[std::size_t(i)] = frames[i * channels_ + channels_ - 1];
        appendToClip(frames, cleaned_.data());
        if (!clipOpen_) return;
    }
    // Up to `after` past the rise; the blocks since the rise are in already.
    blocksToGo_ = std::max<std::int64_t>(0, blocksIn(settings_.afterSeconds) - sinceRise - 1);
    if (blocksToGo_ == 0) finish();
}

void EventClips::appendToClip(const Sample* frames, const Sample* output) {
    if (!writer_->write(frames, kBlockSamples)) {
        // Closed before removal, since Windows may refuse to delete a file that is still open.
        writer_->close();
        std::error_code ignored;
        std::filesystem::remove(clipPath_, ignored);
        clipOpen_ = false;
        events_.recorderEvent(riseUtcMicros_, "event-clip-failed", writer_->error());
        return;
    }
    if (output != nullptr) {
        picture_.addBlock(output);
    } else {
        picture_.addGap(1);
    }
    if (blocksToGo_ > 0 && --blocksToGo_ == 0) finish();
}

void EventClips::finish() {
    if (!clipOpen_) return;
    // Cleared first, so a repeated call, such as the destructor's, does nothing.
    clipOpen_ = false;
    const std::int64_t frames = writer_->close();
    std::filesystem::path png = clipPath_;
    png.replace_extension(".png");
    // A failed picture does not undo the clip: it still counts as saved, and the event text
    // carries the reason.
    const std::string pictureError = picture_.writePng(png);
    ++clipsSaved_;
    events_.recorderEvent(riseUtcMicros_, "event-clip",
                          clipPath_.filename().string() + ", " + std::to_string(frames) +
                              " samples" +
                              (pictureError.empty() ? "" : "; no spectrogram: " + pictureError));
}

}  // namespace brimvale
