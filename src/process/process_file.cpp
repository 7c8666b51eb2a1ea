/*
 * Carries one recording from input to output: the input is opened and checked, a temporary output
 * file is made and registered for removal on interruption, and blocks of interleaved samples then
 * go through readBlock, the channel chains and libsndfile's writer. A failed check returns a line
 * of text at once and leaves the undoing to destructors, so the order in which the local objects
 * are declared matters. The automatic buzz search reads the first seconds twice, which needs a
 * seekable input.
 */
#include "process_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "channel_chains.h"
#include "dsp/buzz_finder.h"
#include "export/replacing_file.h"
#include "export/wave_header.h"
#include "interrupt_cleanup.h"

namespace brimvale {
namespace {

// A RIFF chunk size is 32 bits and counts everything after the first 8 bytes.
constexpr std::int64_t kMaxWavDataBytes =
    std::int64_t{std::numeric_limits<std::uint32_t>::max()} - (std::int64_t{kWaveHeaderBytes} - 8);
constexpr std::int64_t kOutputBytesPerSample = 2;
constexpr double kFullScale = 32768.0;  // a normalised 1.0 as a 16-bit sample

// Clears the interruption cleanup however processing ends.
struct InterruptCleanupScope {
    InterruptCleanupScope() = default;
    InterruptCleanupScope(const InterruptCleanupScope&) = delete;
    InterruptCleanupScope& operator=(const InterruptCleanupScope&) = delete;
    ~InterruptCleanupScope() { setInterruptCleanupPath(nullptr); }
};

// A lastError of 0 carries no system reason, so strerror, which would describe it as success, is
// not asked.
std::string errorText(const ReplacingFile& file) {
    return file.lastError() != 0 ? std::strerror(file.lastError()) : "write failed";
}

struct SoundFileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

// Owns a file descriptor and closes it once; a negative one, from a failed open, is held but not
// closed. Copying is barred because two owners would close the same number twice, and by then it
// could belong to another file.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

std::string named(const std::string& path, const std::string& problem) {
    return path + ": " + problem;
}

// Divides the limit rather than multiplying frames, which could overflow for a huge count. A
// stereo frame takes 2 * 2 = 4 bytes, so a quarter of kMaxWavDataBytes is the most frames allowed.
// channels must be above zero.
bool tooLongForWav(std::int64_t frames, int channels) {
    return frames > kMaxWavDataBytes / (kOutputBytesPerSample * channels);
}

// Reads up to `frames` frames as 16-bit samples, retrying short reads so that
// every block but the last is whole, as the live program's capture blocks are.
// The samples pass through libsndfile's normalised double form (full scale is
// 1.0 for every encoding), which keeps 16-bit sources exact, rounds deeper
// integer sources and scales floating-point sources, which libsndfile's own
// 16-bit reading would leave unscaled. A floating-point source can hold NaN or
// infinity, which has no sample value: its index in the block goes to
// `nonFinite` (otherwise -1) and the block is not converted.
sf_count_t readBlock(SNDFILE* file, double* scratch, Sample* block, sf_count_t frames, int channels,
                     sf_count_t& nonFinite) {
    sf_count_t total = 0;
    while (total < frames) {
        // got counts frames while scratch is indexed by sample, hence the factor channels: after
        // 100 stereo frames the next read lands at scratch[200].
        const sf_count_t got = sf_readf_double(file, scratch + total * channels, frames - total);
        if (got <= 0) break;
        total += got;
    }
    const double* const begin = scratch;
    const double* const end = begin + total * channels;
    // Checked before any conversion, because casting a NaN to an integer type is undefined and the
    // clamp below does not catch it.
    const double* const bad = std::find_if(begin, end, [](double v) { return !std::isfinite(v); });
    nonFinite = bad == end ? -1 : bad - begin;
    if (nonFinite >= 0) return total;
    for (sf_count_t i = 0; i < total * channels; ++i) {
        // 0.5 becomes 16384 and -1.0 becomes -32768, while 1.0 becomes 32768, one above the
        // largest sample, and is clamped to 32767. Clamping comes before the cast, which is
        // undefined for values out of range.
        const double scaled = std::nearbyint(scratch[i] * kFullScale);
        block[i] = static_cast<Sample>(std::clamp(scaled, double{INT16_MIN}, double{INT16_MAX}));
    }
    return total;
}

// Where a sample that is not a number sits, for the message that refuses it.
std::string nonFiniteText(double value, std::int64_t frame, int channel, int channels,
                          int sampleRate) {
    const char* what = std::isnan(value) ? "NaN" : value > 0 ? "+infinity" : "-infinity";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", double(frame) / sampleRate);
    std::string where = "frame " + std::to_string(frame);
    if (channels > 1) where += ", channel " + std::to_string(channel + 1);
    return std::string("holds ") + what + " at " + where + " (" + seconds +
           " s); only finite samples can be processed, nothing was written";
}

constexpr double kBuzzSearchSeconds = 10.0;

// The second buzz of each channel for --other-buzz auto, from the
// recording's first seconds; the file is then read again from its start. An
// empty result with an error set means the file could not be rewound.
std::vector<double> findOtherBuzzes(SNDFILE* file, const RecordingInfo& info, double mains,
                                    std::string& error) {
    const int channels = info.channels;
    // This is 480000 frames at 48000 Hz. The loop reads whole blocks, so it can pass this by less
    // than one block.
    const auto wanted = static_cast<sf_count_t>(kBuzzSearchSeconds * info.sampleRate);
    std::vector<double> scratch(std::size_t(kBlockSamples) * std::size_t(channels));
    std::vector<Sample> block(scratch.size());
    std::vector<std::vector<Sample>> perChannel(static_cast<std::size_t>(channels));
    for (sf_count_t done = 0; done < wanted;) {
        sf_count_t nonFinite = -1;
        const sf_count_t frames =
            readBlock(file, scratch.data(), block.data(), kBlockSamples, channels, nonFinite);
        if (frames <= 0 || nonFinite >= 0) break;  // the processing itself reports either
        for (sf_count_t f = 0; f < frames; ++f) {
            for (int c = 0; c < channels; ++c) {
                perChannel[std::size_t(c)].push_back(block[std::size_t(f * channels + c)]);
            }
        }
        done += frames;
        if (frames < kBlockSamples) break;
    }
    // sf_seek returns the new position, so 0 is success and -1 a stream that cannot seek. Without
    // the rewind the processing would begin where the search stopped and lose the opening seconds.
    if (sf_seek(file, 0, SEEK_SET) != 0) {
        error =
            "cannot read it again from its start to remove the buzz found (--other-buzz auto "
            "needs a file, not a stream)";
        return {};
    }
    std::vector<double> found(std::size_t(channels), 0.0);
    for (int c = 0; c < channels; ++c) {
        const auto& s = perChannel[std::size_t(c)];
        found[std::size_t(c)] =
            findOtherBuzz(s.data(), s.size(), double(info.sampleRate), mains).fundamental;
    }
    return found;
}

}  // namespace

std::string processFile(const ProcessOptions& options, const ProgressReport& progress,
                        const NoteReport& note) {
    const std::string& inPath = options.inputPath;
    const std::string& outPath = options.outputPath;
    // Checked here as well for callers that fill ProcessOptions without the parser. Both limits
    // are themselves allowed, and no file has been touched yet.
    for (const auto& [name, position] : {std::pair{"--volume", options.volumePosition},
                                         std::pair{"--feedback", options.feedbackPosition}}) {
        if (position < kSliderMin || position > kSliderMax) {
            return std::string(name) + ": " + std::to_string(position) + " is outside 0-100";
        }
    }

    const Descriptor inFd(::open(inPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (inFd.get() < 0) return named(inPath, std::strerror(errno));
    struct stat inStat {};
    // Opening a directory read-only succeeds, so without this the user would get libsndfile's less
    // telling message. A failed fstat is passed over and leaves the verdict to sf_open_fd.
    if (::fstat(inFd.get(), &inStat) == 0 && S_ISDIR(inStat.st_mode)) {
        return named(inPath, "is a directory");
    }
    SF_INFO inInfo{};
    // SF_FALSE leaves the descriptor to inFd; otherwise both would close it. The sound file is
    // declared after inFd and so is destroyed first, while the descriptor is still open.
    const SoundFile in(sf_open_fd(inFd.get(), SFM_READ, &inInfo, SF_FALSE));
    if (!in) {
        return named(inPath, std::string("not an audio file that can be read (") +
                                 sf_strerror(nullptr) + ")");
    }
    // Later code divides by both, in tooLongForWav and in nonFiniteText.
    if (inInfo.channels <= 0 || inInfo.samplerate <= 0) {
        return named(inPath, "not an audio file that can be read (no channels or no rate)");
    }
    const RecordingInfo info{inInfo.frames, inInfo.samplerate, inInfo.channels};
    if (isHumMode(options.mode) && !ChannelChains::acceptsSampleRate(info.sampleRate)) {
        return named(inPath,
                     "sample rate " + std::to_string(info.sampleRate) + " Hz is outside the " +
                         std::to_string(static_cast<int>(HumCanceller::kMinSampleRate)) + "-" +
                         std::to_string(static_cast<int>(HumCanceller::kMaxSampleRate)) +
                         " Hz the hum modes accept");
    }
    // Refuses early, before an output file exists. A negative length is unknown, so such an input
    // is measured block by block in the loop instead.
    if (info.frames >= 0 && tooLongForWav(info.frames, info.channels)) {
        return named(inPath, "too long to be written as one WAV file");
    }

    if (std::filesystem::is_directory(outPath))
        return named(outPath, "cannot write: is a directory");
    ReplacingFile outFile;
    // Declared after the file, so the handler lets go of its name before the file goes.
    const InterruptCleanupScope cleanup;
    {
        // Made and named for cleanup as one step: an interruption in between
        // would leave the file behind.
        const InterruptsHeld held;
        if (!outFile.create(outPath.c_str())) {
            return named(outPath, "cannot write: " + errorText(outFile));
        }
        setInterruptCleanupPath(outFile.temporaryPath());
    }
    SF_INFO outInfo{};
    outInfo.samplerate = info.sampleRate;
    outInfo.channels = info.channels;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    if (!sf_format_check(&outInfo)) {
        return named(outPath, "cannot write a 16-bit WAV file with " +
                                  std::to_string(info.channels) + " channels at " +
                                  std::to_string(info.sampleRate) + " Hz");
    }
    // SF_FALSE keeps the descriptor with outFile when the sound file is closed.
    SoundFile out(sf_open_fd(outFile.descriptor(), SFM_WRITE, &outInfo, SF_FALSE));
    if (!out) return named(outPath, std::string("cannot write: ") + sf_strerror(nullptr));

    ChannelChains chains(options.mode, options.volumePosition, options.feedbackPosition,
                         double(info.sampleRate), info.channels, !options.exact, options.canceller);
    if (options.otherBuzz == ProcessOptions::OtherBuzz::Given) {
        for (int c = 0; c < info.channels; ++c) {
            if (!chains.removeOtherBuzz(c, options.otherBuzzHz)) {
                return named(inPath, "--other-buzz cannot follow a buzz there");
            }
        }
    } else if (options.otherBuzz == ProcessOptions::OtherBuzz::Auto) {
        std::string error;
        const std::vector<double> found =
            findOtherBuzzes(in.get(), info, humFrequencyOf(options.mode), error);
        // The list has an entry for each channel only when error is empty, so this must come
        // before found is indexed.
        if (!error.empty()) return named(inPath, error);
        for (int c = 0; c < info.channels; ++c) {
            const double hz = found[std::size_t(c)];
            char line[160];
            std::string channel = info.channels > 1 ? ", channel " + std::to_string(c + 1) : "";
            if (hz > 0.0 && chains.removeOtherBuzz(c, hz)) {
                std::snprintf(line, sizeof line, "other buzz%s: %.3f Hz, removed beside the mains",
                              channel.c_str(), hz);
            } else {
                std::snprintf(line, sizeof line,
                              "other buzz%s: none stands out in the first %.0f s; only the mains "
                              "hum is removed",
                              channel.c_str(), kBuzzSearchSeconds);
            }
            // An empty std::function throws when called, and note is empty by default; the same
            // holds for progress below.
            if (note) note(line);
        }
    }
    const auto blockSamples = std::size_t(kBlockSamples) * std::size_t(info.channels);
    std::vector<double> readScratch(blockSamples);
    std::vector<Sample> inBlock(blockSamples);
    std::vector<Sample> outBlock(blockSamples);
    std::int64_t framesDone = 0;
    for (;;) {
        sf_count_t nonFinite = -1;
        const sf_count_t frames = readBlock(in.get(), readScratch.data(), inBlock.data(),
                                            kBlockSamples, info.channels, nonFinite);
        // Asked before the frame count is used, since a failed read also comes back short and
        // would pass for the end of the recording.
        if (sf_error(in.get()) != SF_ERR_NO_ERROR) {
            return named(inPath, std::string("read error: ") + sf_strerror(in.get()));
        }
        if (nonFinite >= 0) {
            // nonFinite is an index of interleaved samples: 7 in a stereo block is frame 3 of the
            // block, 7 / 2, and channel 1, 7 % 2, which the message prints as channel 2.
            return named(inPath, nonFiniteText(readScratch[std::size_t(nonFinite)],
                                               framesDone + nonFinite / info.channels,
                                               int(nonFinite % info.channels), info.channels,
                                               info.sampleRate));
        }
        // Reached when the length is an exact multiple of kBlockSamples, or zero; an empty
        // recording still goes on to be written out.
        if (frames == 0) break;
        // Tested with the new block included, before it is written. It catches inputs of unknown
        // length and those whose header gave too small a count.
        if (tooLongForWav(framesDone + frames, info.channels)) {
            return named(inPath, "too long to be written as one WAV file");
        }
        chains.processFrames(inBlock.data(), outBlock.data(), int(frames));
        if (sf_writef_short(out.get(), outBlock.data(), frames) != frames) {
            return named(outPath, std::string("cannot write: ") + sf_strerror(out.get()));
        }
        framesDone += frames;
        if (progress) progress(framesDone, info);
        if (frames < kBlockSamples) break;  // the trimmed last block
    }
    // Closing writes the final header; only then may the file replace the target.
    if (const int closeError = sf_close(out.release()); closeError != 0) {
        return named(outPath, std::string("cannot write: ") + sf_error_number(closeError));
    }
    if (!outFile.commit()) return named(outPath, "cannot write: " + errorText(outFile));
    return {};
}

}  // namespace brimvale
