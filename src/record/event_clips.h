#pragma once
// Event clips: the input watched block by block (EventDetector); when it
// rises over its recent level, the sound from `before` seconds before the
// rise to `after` seconds after it is saved as event-<UTC of the rise>.flac,
// with its spectrogram beside it, and told as an event.
//
// The lead-in comes from the recorder's own copy of the recent blocks, the
// very samples that go to the history: the history ring has one reader, the
// panel's Save, which may be reading it at any moment. The copy is fixed in
// size when recording starts (up to 240 s before and the detector's hold).
// On the recorder's writer thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "event_detector.h"
#include "recorder_events.h"
#include "recording_settings.h"
#include "sound_file_writer.h"
#include "spectrogram_png.h"

namespace brimvale {

class EventClips {
public:
    EventClips(const RecordingSettings& settings, std::unique_ptr<SoundFileWriter> writer,
               RecorderEvents& events);
    ~EventClips();
    EventClips(const EventClips&) = delete;
    EventClips& operator=(const EventClips&) = delete;

    // One block of the timeline: the input, what the recording holds (frames
    // of its channels, interleaved), the UTC time of its first sample, and
    // the mains frequency to mark (50, 60 or 0).
    void addBlock(const Sample* input, const Sample* frames, std::int64_t utcMicros, int mainsHz);
    // Blocks the stream did not deliver: silence in a clip, and the level's
    // history starts again after them.
    void addGap(std::int64_t blocks, std::int64_t utcMicros);
    // Finishes a clip under way with what it has.
    void finish();

    int clipsSaved() const noexcept { return clipsSaved_; }

private:
    void remember(const Sample* frames);
    void startClip(std::int64_t utcMicros, int mainsHz);
    void appendToClip(const Sample* frames, const Sample* output);

    EventClipSettings settings_;
    std::filesystem::path folder_;
    int channels_;
    std::unique_ptr<SoundFileWriter> writer_;
    RecorderEvents& events_;
    EventDetector detector_;
    SpectrogramBuilder picture_;

    std::vector<Sample> ring_;  // the recent blocks' frames, block after block
    int ringBlocks_ = 0;
    int newest_ = -1;
    int filled_ = 0;
    std::vector<Sample> cleaned_;  // one block's cleaned channel, for the picture
    std::vector<Sample> silence_;

    bool clipOpen_ = false;
    std::int64_t blocksToGo_ = 0;
    std::filesystem::path clipPath_;
    std::int64_t riseUtcMicros_ = 0;
    int clipsSaved_ = 0;
};

}  // namespace brimvale
