// The file processor against the live block processing, over every mode, rate
// and channel layout it supports, and its handling of bad input.

#include "process_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <sstream>
#include <type_traits>

#include "dsp/block_processor.h"
#include "dsp/signal_chain_parts.h"
#include "process_command.h"
#include "scratch_directory.h"
#include "sound_files.h"
#include "test_signals.h"

namespace brimvale {
namespace {

using test::readSound;
using test::readText;
using test::rms;
using test::ScratchDirectory;
using test::SoundData;
using test::testSignal;
using test::writeFloatSound;
using test::writeSound;
using test::writeText;

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// What the live program keeps in its history for this captured sound: the mode
// chosen as the panel does (retune requested, then the mode stored), then every
// block through processBlock. A trailing partial block is padded with silence
// and its padding dropped.
std::vector<Sample> liveHistory(const std::vector<Sample>& captured, ProcessingMode mode,
                                int volume, int feedback) {
    // The slider positions and the gain table are in place before the first block, so the whole
    // history is made with the same settings.
    SignalChainParts parts;
    parts.sliders.setVolumePosition(volume);
    parts.sliders.setFeedbackPosition(feedback);
    fillGainTable(parts.gains);
    parts.selectMode(mode);
    const SignalChain& chain = parts.chain;

    std::vector<Sample> padded = captured;
    // Rounds up to whole blocks of 882 samples: 100 samples become 882, and 44400 become 51
    // blocks, or 44982. A length that is already a multiple stays as it is, and an empty recording
    // gives no blocks.
    padded.resize((captured.size() + kBlockSamples - 1) / kBlockSamples * kBlockSamples, 0);
    std::vector<Sample> history(padded.size());
    // One chain takes the blocks in order, so whatever its parts remember of earlier sound carries
    // over from block to block, as in a continuous recording.
    for (std::size_t b = 0; b < padded.size(); b += kBlockSamples) {
        processBlock(padded.data() + b, history.data() + b, chain);
    }
    history.resize(captured.size());
    return history;
}

// Labels for the failure traces. The switch has no default case, so a compiler that warns about
// unhandled enumerators can point out a mode added later; the final return covers values outside
// the enum.
std::string modeName(ProcessingMode mode) {
    switch (mode) {
        case ProcessingMode::StraightThru: return "straight";
        case ProcessingMode::DoubleFrequency: return "double";
        case ProcessingMode::HalfFrequency: return "half";
        case ProcessingMode::HumNull60: return "hum60";
        case ProcessingMode::HumNull50: return "hum50";
    }
    return "?";
}

// Gives the index where two sequences part, which says more in a failure than a dump of thousands
// of samples. {1, 2, 3} against {1, 2, 4} gives 2. If one is a prefix of the other the result is
// the shorter length, so callers compare it with the full length and check sizes where they could
// differ.
std::size_t firstDifference(const std::vector<Sample>& a, const std::vector<Sample>& b) {
    return std::size_t(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

// GoogleTest builds a new fixture for each test, so tests share no files. Cases looped over inside
// one test do share the directory and overwrite in.wav and out.wav.
class FileProcessorTest : public ::testing::Test {
protected:
    // Fields not set here keep the defaults of ProcessOptions. Tests that need another canceller,
    // the exact arithmetic or the buzz removal change the returned copy before passing it on.
    ProcessOptions options(ProcessingMode mode, int volume = 0, int feedback = 50) const {
        ProcessOptions o;
        o.inputPath = dir.file("in.wav");
        o.outputPath = dir.file("out.wav");
        o.mode = mode;
        o.volumePosition = volume;
        o.feedbackPosition = feedback;
        o.quiet = true;
        return o;
    }

    ScratchDirectory dir;
};

// volume and feedback are slider positions from 0 to 100, not gains. With one channel, frames is
// also the number of samples.
struct MonoCase {
    ProcessingMode mode;
    int volume;
    int feedback;
    std::size_t frames;
};

TEST_F(FileProcessorTest, MonoLiveRateGivesExactlyTheLiveHistory) {
    constexpr std::size_t kTwoSeconds = 2 * kSampleRate;  // 50 whole blocks
    // The lengths probe the block edges. With 882 samples to a block, 881 extra leave a last block
    // one sample short, 1 extra leaves a block holding a single sample, and 440 and 441 fall
    // either side of its middle.
    const std::vector<MonoCase> cases = {
        {ProcessingMode::HumNull60, 0, 50, kTwoSeconds + 300},
        {ProcessingMode::HumNull60, 100, 0, kTwoSeconds},
        {ProcessingMode::HumNull50, 30, 100, kTwoSeconds + 881},
        {ProcessingMode::HumNull50, 0, 50, 100},  // less than one block, still in the prefill
        {ProcessingMode::HumNull60, 0, 50, 500},  // one partial block past the prefill
        {ProcessingMode::StraightThru, 100, 0, kTwoSeconds + 1},
        {ProcessingMode::DoubleFrequency, 0, 50, kTwoSeconds + 441},
        {ProcessingMode::HalfFrequency, 0, 50, kTwoSeconds + 440},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(modeName(c.mode) + " volume " + std::to_string(c.volume) + " feedback " +
                     std::to_string(c.feedback) + " frames " + std::to_string(c.frames));
        const auto input = testSignal(c.frames, 1, kSampleRate, unsigned(c.frames));
        writeSound(dir.file("in.wav"), kSampleRate, 1, input);

        // A failure has to stop the test here, because out.wav from the case before would still be
        // there to be read and compared.
        ASSERT_EQ(processFile(options(c.mode, c.volume, c.feedback)), "");

        const SoundData out = readSound(dir.file("out.wav"));
        EXPECT_EQ(out.format, kWav16);
        EXPECT_EQ(out.sampleRate, kSampleRate);
        EXPECT_EQ(out.channels, 1);
        const auto expected = liveHistory(input, c.mode, c.volume, c.feedback);
        // The length is settled first, since firstDifference() cannot tell an equal sequence from
        // one that merely starts the same.
        ASSERT_EQ(out.samples.size(), expected.size());
        EXPECT_EQ(firstDifference(out.samples, expected), expected.size());
    }
}

// The same channel as a mono file at the recording's own rate, with its own
// canceller configured for that rate (and its stability guard on or off).
template <typename Canceller = HumCanceller>
std::vector<Sample> ownCancellerOutput(const std::vector<Sample>& interleaved, int channels,
                                       int channel, double sampleRate, double humFrequency,
                                       int volume, int feedback, bool guard = true) {
    GainTable gains{};
    fillGainTable(gains);
    auto owned = std::make_unique<Canceller>();
    Canceller& canceller = *owned;
    // The guard exists for HumCanceller alone in this helper. For another canceller type the
    // branch is discarded at compile time, so that type needs no setGuardEnabled() and the guard
    // argument has no effect.
    if constexpr (std::is_same_v<Canceller, HumCanceller>) canceller.setGuardEnabled(guard);
    // EXPECT is used because GoogleTest's ASSERT macros return without a value and so do not
    // compile in a function that returns one. A failed configuration is reported and the run goes
    // on.
    EXPECT_EQ(canceller.configure(sampleRate, humFrequency), 0);
    const std::size_t frames = interleaved.size() / std::size_t(channels);
    // Silence fills the last block, as in liveHistory(). For 44223 frames that makes 51 blocks, or
    // 44982 samples, the last 759 of them zero.
    std::vector<Sample> in((frames + kBlockSamples - 1) / kBlockSamples * kBlockSamples, 0);
    for (std::size_t i = 0; i < frames; ++i) {
        // Frame i starts at i times the channel count: frame 5 of channel 2 in a three-channel
        // recording is sample 5 * 3 + 2 = 17.
        in[i] = interleaved[i * std::size_t(channels) + std::size_t(channel)];
    }
    std::vector<Sample> out(in.size());
    for (std::size_t b = 0; b < in.size(); b += kBlockSamples) {
        // The volume position is used directly as an index into the gain table, so it must lie
        // within the table. The feedback position is converted first.
        canceller.process(in.data() + b, out.data() + b, kBlockSamples,
                          feedbackFromPosition(feedback), gains[std::size_t(volume)]);
    }
    // Drops what came out for the padding, so the result lines up frame by frame with one channel
    // of the output file.
    out.resize(frames);
    return out;
}

// mode also decides the hum frequency the expected canceller is configured for, 60 or 50 Hz.
struct ChannelCase {
    int sampleRate;
    int channels;
    ProcessingMode mode;
};

TEST_F(FileProcessorTest, EveryChannelRunsThroughItsOwnCancellerAtTheFilesRate) {
    // 8000 and 48000 Hz are the ends of the range accepted for hum removal. The three-channel case
    // would catch code that assumes at most two channels.
    const std::vector<ChannelCase> cases = {
        {44100, 2, ProcessingMode::HumNull60},
        {48000, 3, ProcessingMode::HumNull50},
        {8000, 2, ProcessingMode::HumNull60},
        {22050, 2, ProcessingMode::HumNull50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sampleRate) + " Hz, " + std::to_string(c.channels) +
                     " channels, " + modeName(c.mode));
        // One second and a little more, so that each rate ends in a partial block: 44223 frames
        // are 50 blocks and 123 frames, and 8123 are 9 blocks and 185.
        const std::size_t frames = std::size_t(c.sampleRate) + 123;
        const auto input = testSignal(frames, c.channels, c.sampleRate, 7);
        writeSound(dir.file("in.wav"), c.sampleRate, c.channels, input);

        ASSERT_EQ(processFile(options(c.mode, 10, 75)), "");

        const SoundData out = readSound(dir.file("out.wav"));
        EXPECT_EQ(out.sampleRate, c.sampleRate);
        ASSERT_EQ(out.channels, c.channels);
        ASSERT_EQ(out.samples.size(), input.size());
        const double hum = c.mode == ProcessingMode::HumNull60 ? 60.0 : 50.0;
        for (int ch = 0; ch < c.channels; ++ch) {
            // The expected canceller sees this channel and nothing else, so state shared between
            // channels in the processor would show up as a difference.
            const auto expected =
                ownCancellerOutput(input, c.channels, ch, c.sampleRate, hum, 10, 75);
            std::vector<Sample> actual;
            for (std::size_t i = 0; i < frames; ++i) {
                actual.push_back(out.samples[i * std::size_t(c.channels) + std::size_t(ch)]);
            }
            EXPECT_EQ(firstDifference(actual, expected), frames) << "channel " << ch;
        }
    }
}

// Starts at the wanted channel and steps over the others: channel 1 of {a, b, c, d} with two
// channels gives {b, d}. Channels count from 0 here, whereas the program's messages count from 1.
std::vector<Sample> channelOf(const std::vector<Sample>& interleaved, int channels, int channel) {
    std::vector<Sample> samples;
    for (std::size_t i = std::size_t(channel); i < interleaved.size(); i += std::size_t(channels)) {
        samples.push_back(interleaved[i]);
    }
    return samples;
}

// --canceller tracking: every channel through its own tracking canceller.
TEST_F(FileProcessorTest, TheTrackingCancellerIsUsedWhenChosen) {
    constexpr int kRate = 44100;
    constexpr std::size_t kFrames = kRate + 500;
    const auto input = testSignal(kFrames, 2, kRate, 13);
    writeSound(dir.file("in.wav"), kRate, 2, input);
    ProcessOptions o = options(ProcessingMode::HumNull50, 20, 60);
    // The one option that differs from an ordinary hum50 run. Were it ignored, the output would
    // have to match the tracking canceller's sample for sample by chance.
    o.canceller = CancellerChoice::Tracking;
    ASSERT_EQ(processFile(o), "");
    const SoundData out = readSound(dir.file("out.wav"));
    ASSERT_EQ(out.samples.size(), input.size());
    for (int ch = 0; ch < 2; ++ch) {
        const auto expected =
            ownCancellerOutput<TrackingCanceller>(input, 2, ch, kRate, 50.0, 20, 60);
        EXPECT_EQ(firstDifference(channelOf(out.samples, 2, ch), expected), kFrames)
            << "channel " << ch;
    }
}

// The level of one frequency in a channel from `from` on, by demodulation.
double levelAt(const std::vector<Sample>& s, double frequency, int rate, std::size_t from) {
    // Multiplying by a cosine and a sine of the wanted frequency and summing leaves a steady part
    // for that frequency, while others average out. Keeping both sums makes the result independent
    // of phase, which is why i may count from the start of the recording and not from `from`.
    double re = 0.0, im = 0.0;
    for (std::size_t i = from; i < s.size(); ++i) {
        const double w = 2.0 * std::numbers::pi * frequency * double(i) / rate;
        re += s[i] * std::cos(w);
        im += s[i] * std::sin(w);
    }
    // Scales the sums back to an amplitude. A sine of amplitude 2000 over n samples and whole
    // cycles sums to 2000 * n / 2, and times 2 / n that is 2000 again. `from` must be below
    // s.size(), or the divisor is zero.
    return std::hypot(re, im) * 2.0 / double(s.size() - from);
}

// --other-buzz: a 75 Hz buzz in channel 1 beside 60 Hz hum in both. Given,
// or found in channel 1 (and in channel 2 nothing, which a note says), it
// comes off behind either canceller; the mains hum still does.
TEST_F(FileProcessorTest, AnotherBuzzIsRemovedWhenAsked) {
    constexpr int kRate = 22050;
    constexpr std::size_t kFrames = 12 * kRate;
    std::vector<Sample> input = testSignal(kFrames, 2, kRate, 17);
    for (std::size_t i = 0; i < kFrames; ++i) {
        const double w = 2.0 * std::numbers::pi * double(i) / kRate;
        double buzz = 0.0;
        // Thirty harmonics, 75 to 2250 Hz, falling off as 1 / h. Adding h to the phase spreads
        // their peaks so they do not all rise together.
        for (int h = 1; h <= 30; ++h) buzz += 1500.0 / h * std::sin(h * 75.0 * w + h);
        const double mains = 2000.0 * std::sin(60.0 * w) + 600.0 * std::sin(180.0 * w + 1.0);
        // The test signal is cut to an eighth to make room. At worst the buzz reaches about 5992,
        // the mains 2600 and the signal 4096, together about 12700, so the conversion to a 16-bit
        // sample cannot overflow.
        input[2 * i] = Sample(std::lround(input[2 * i] / 8 + buzz + mains));
        // The second channel gets the mains hum without the buzz, so a search there has nothing to
        // find and must say so.
        input[2 * i + 1] = Sample(std::lround(input[2 * i + 1] / 8 + mains));
    }
    writeSound(dir.file("in.wav"), kRate, 2, input);
    // The first six of the twelve seconds are left out of the measurement to let the cancellers
    // settle. The six that remain hold whole cycles of every frequency measured.
    const std::size_t from = 6 * kRate;
    const std::vector<Sample> in0 = channelOf(input, 2, 0);
    // Both cancellers are tried with both ways of naming the buzz, four runs over one input file.
    for (const auto canceller : {CancellerChoice::Standard, CancellerChoice::Tracking}) {
        for (const auto how : {ProcessOptions::OtherBuzz::Given, ProcessOptions::OtherBuzz::Auto}) {
            SCOPED_TRACE(
                std::string(canceller == CancellerChoice::Standard ? "standard" : "tracking") +
                (how == ProcessOptions::OtherBuzz::Given ? ", given" : ", found"));
            ProcessOptions o = options(ProcessingMode::HumNull60);
            o.canceller = canceller;
            o.otherBuzz = how;
            o.otherBuzzHz = 75.0;
            std::vector<std::string> notes;
            // The third argument receives the processor's remarks for the user, which are kept
            // apart from the returned error message.
            ASSERT_EQ(processFile(o, {}, [&](const std::string& n) { notes.push_back(n); }), "");
            const std::vector<Sample> out0 =
                channelOf(readSound(dir.file("out.wav")).samples, 2, 0);
            // Harmonics 1, 3, 5, 17 and 29 of 75 Hz. None is a multiple of 60 Hz, so removing the
            // mains hum cannot account for the drop; 300 Hz, a harmonic of both, would prove
            // nothing. A factor of 18 is 20 * log10(18), about 25 dB.
            for (const double f : {75.0, 225.0, 375.0, 1275.0, 2175.0}) {
                EXPECT_LT(levelAt(out0, f, kRate, from), levelAt(in0, f, kRate, from) / 18.0)
                    << f << " Hz, 25 dB down";
            }
            // The mains hum must still fall by a factor of ten, or 20 dB, with the buzz removal
            // working alongside.
            EXPECT_LT(levelAt(out0, 60.0, kRate, from), levelAt(in0, 60.0, kRate, from) / 10.0);
            if (how == ProcessOptions::OtherBuzz::Auto) {
                // One note for each channel, in channel order. The count is asserted first because
                // the next lines index into the list.
                ASSERT_EQ(notes.size(), 2u);
                EXPECT_NE(notes[0].find("channel 1: 75.0"), std::string::npos) << notes[0];
                EXPECT_NE(notes[1].find("channel 2: none"), std::string::npos) << notes[1];
            } else {
                EXPECT_TRUE(notes.empty());
            }
        }
    }
}

// 50 Hz hum in the 60 Hz mode at Feedback 100 runs away under the literal
// arithmetic. By default every channel's canceller guards against that, as
// in the live program; --exact runs the literal arithmetic.
TEST_F(FileProcessorTest, TheStabilityGuardIsOnUnlessExactIsAsked) {
    constexpr int kRate = 44100;
    constexpr std::size_t kFrames = 3 * kRate;
    std::vector<Sample> input = testSignal(kFrames, 2, kRate, 11);
    // Channel 1 keeps the plain test signal. The three sines in channel 0 add up to 5300 at most,
    // well inside the sample range.
    for (std::size_t i = 0; i < kFrames; ++i) {  // channel 0: hum, little else
        const double w = 2.0 * std::numbers::pi * double(i) / kRate;
        input[2 * i] =
            Sample(std::lround(4000.0 * std::sin(50.0 * w) + 1000.0 * std::sin(150.0 * w + 0.4) +
                               300.0 * std::sin(1234.5 * w)));
    }
    writeSound(dir.file("in.wav"), kRate, 2, input);
    for (const bool exact : {false, true}) {
        SCOPED_TRACE(exact ? "--exact" : "default");
        ProcessOptions o = options(ProcessingMode::HumNull60, 0, 100);
        o.exact = exact;
        ASSERT_EQ(processFile(o), "");
        const SoundData out = readSound(dir.file("out.wav"));
        ASSERT_EQ(out.samples.size(), input.size());
        for (int ch = 0; ch < 2; ++ch) {
            // exact and the guard are opposites: the default run is compared with a guarded
            // canceller, the --exact run with one whose guard is off.
            const auto expected = ownCancellerOutput(input, 2, ch, kRate, 60.0, 0, 100, !exact);
            EXPECT_EQ(firstDifference(channelOf(out.samples, 2, ch), expected), kFrames)
                << "channel " << ch;
        }
        const double hum = rms(channelOf(input, 2, 0));
        const double cancelled = rms(channelOf(out.samples, 2, 0));
        // Also shows that the input really provokes the runaway: the output is over three times as
        // strong as the hum that went in. Without this, the quieter default result would say
        // nothing about the guard.
        if (exact) {
            EXPECT_GT(cancelled, 3.0 * hum) << "the literal arithmetic runs away here";
        } else {
            EXPECT_LT(cancelled, hum);
        }
    }
}

TEST_F(FileProcessorTest, ReadsOtherEncodingsOfSixteenBitSoundExactly) {
    // The 24-bit file holds samples that started as 16-bit ones, so reading it back to 16 bits
    // must lose nothing. FLAC is lossless, and AIFF stores the same samples in another container.
    const std::vector<std::pair<std::string, int>> formats = {
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"in24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    };
    const auto input = testSignal(5000, 2, 32000, 3);
    for (const auto& [name, format] : formats) {
        SCOPED_TRACE(name);
        writeSound(dir.file(name), 32000, 2, input, format);
        // Straight through leaves the samples as they are, so any difference at the end comes from
        // reading or writing.
        auto o = options(ProcessingMode::StraightThru);
        o.inputPath = dir.file(name);
        ASSERT_EQ(processFile(o), "");
        const SoundData out = readSound(dir.file("out.wav"));
        EXPECT_EQ(out.format, kWav16);
        EXPECT_EQ(out.sampleRate, 32000);
        EXPECT_EQ(out.samples, input);
    }
}

TEST_F(FileProcessorTest, FloatingPointIsScaledToFullScaleAndClipped) {
    writeFloatSound(dir.file("in.wav"), kSampleRate, 1,
                    {0.0f, 0.25f, -0.5f, 1.0f, -1.0f, 1.5f, -1.5f, 1000.0f});
    ASSERT_EQ(processFile(options(ProcessingMode::StraightThru)), "");
    // Full scale is 32768: 0.25 gives 8192 and -0.5 gives -16384. 1.0 would be 32768, one more
    // than a sample can hold, and becomes 32767, while -1.0 fits exactly as -32768. Values beyond
    // full scale stop at the same ends and do not wrap round.
    EXPECT_EQ(readSound(dir.file("out.wav")).samples,
              (std::vector<Sample>{0, 8192, -16384, 32767, -32768, 32767, -32768, 32767}));
}

// Float input that is not a number has no sample value (converting it would
// give a full-scale click, or worse): it is refused with where it sits, so the
// user can find it, and in every mode, since straight through would keep it.
TEST_F(FileProcessorTest, NonFiniteFloatInputIsRefusedSayingWhere) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // expected is the text that must follow the input's path in the message.
    struct Case {
        std::string what;
        int channels;
        std::size_t badIndex;  // interleaved
        float bad;
        ProcessingMode mode;
        std::string expected;
    };
    // The positions are worked out from badIndex. 22050 + 441 is frame 22491, and divided by 22050
    // Hz that is 1.020 s. In stereo, index 6001 is frame 3000 on the second channel, at 0.136 s.
    // The mono messages name no channel.
    const std::vector<Case> cases = {
        {"NaN in the first block", 1, 5, std::numeric_limits<float>::quiet_NaN(),
         ProcessingMode::StraightThru, "holds NaN at frame 5 (0.000 s)"},
        {"+inf blocks later", 1, 22050 + 441, kInf, ProcessingMode::HumNull60,
         "holds +infinity at frame 22491 (1.020 s)"},
        {"-inf on the second channel", 2, 2 * 3000 + 1, -kInf, ProcessingMode::HumNull50,
         "holds -infinity at frame 3000, channel 2 (0.136 s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two seconds for each channel, long enough to contain the largest badIndex, 22491.
        std::vector<float> samples(std::size_t(kSampleRate) * 2 * std::size_t(c.channels));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Finite and well below full scale, so the planted value is the one thing to refuse.
            samples[i] = 0.3f * float(std::sin(0.01 * double(i)));
        }
        samples[c.badIndex] = c.bad;
        writeFloatSound(dir.file("in.wav"), kSampleRate, c.channels, samples);
        writeText(dir.file("out.wav"), "earlier output");
        const std::string message = processFile(options(c.mode));
        EXPECT_TRUE(message.starts_with(dir.file("in.wav") + ": " + c.expected)) << message;
        // The old output must survive even when the bad value comes many blocks into the
        // recording.
        EXPECT_EQ(readText(dir.file("out.wav")), "earlier output");
    }
}

TEST_F(FileProcessorTest, RateLimitsApplyToTheHumModesOnly) {
    // 8000 and 48000 Hz are accepted in the hum modes, so both limits are inclusive; 7999 and
    // 48001 are refused in the table of bad inputs below. The other modes take 4000, 96000 and
    // 192000 Hz, all outside those limits.
    const std::vector<std::pair<int, ProcessingMode>> accepted = {
        {8000, ProcessingMode::HumNull60},       {48000, ProcessingMode::HumNull50},
        {96000, ProcessingMode::StraightThru},   {4000, ProcessingMode::DoubleFrequency},
        {192000, ProcessingMode::HalfFrequency},
    };
    for (const auto& [rate, mode] : accepted) {
        SCOPED_TRACE(std::to_string(rate) + " Hz " + modeName(mode));
        writeSound(dir.file("in.wav"), rate, 1, testSignal(3000, 1, rate, 1));
        EXPECT_EQ(processFile(options(mode)), "");
        EXPECT_EQ(readSound(dir.file("out.wav")).sampleRate, rate);
    }
}

TEST_F(FileProcessorTest, PositionsOutsideTheSlidersAreRefusedBeforeAnyFileIsTouched) {
    writeSound(dir.file("in.wav"), kSampleRate, 1, testSignal(1000, 1, kSampleRate, 1));
    // Each pair puts one position a single step outside 0 to 100 and leaves the other valid.
    const std::vector<std::pair<int, int>> positions = {{101, 50}, {-1, 50}, {0, 101}, {0, -1}};
    for (const auto& [volume, feedback] : positions) {
        const std::string error = processFile(options(ProcessingMode::HumNull60, volume, feedback));
        // The pairs with a bad feedback position have volume 0, so a non-zero volume means that
        // --volume is the option to be named.
        EXPECT_NE(error.find(volume != 0 ? "--volume" : "--feedback"), std::string::npos) << error;
    }
    // Neither an output nor a temporary file may appear, so the check has to come before the
    // output is opened.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.wav"});
}

// No frames is not an error: the result is a readable file that keeps the channel count and holds
// no samples.
TEST_F(FileProcessorTest, EmptyRecordingGivesEmptyWav) {
    writeSound(dir.file("in.wav"), kSampleRate, 2, {});
    ASSERT_EQ(processFile(options(ProcessingMode::HumNull60)), "");
    const SoundData out = readSound(dir.file("out.wav"));
    EXPECT_EQ(out.channels, 2);
    EXPECT_TRUE(out.samples.empty());
}

TEST_F(FileProcessorTest, ReplacedOutputGetsOrdinaryPermissions) {
    writeSound(dir.file("in.wav"), kSampleRate, 1, testSignal(1000, 1, kSampleRate, 1));
    writeText(dir.file("out.wav"), "old");
    // The mask belongs to the whole process, so it is put back before the first assertion that
    // could leave the test. The error is kept and checked afterwards for the same reason.
    const mode_t previous = ::umask(022);
    const std::string error = processFile(options(ProcessingMode::HumNull60));
    ::umask(previous);
    ASSERT_EQ(error, "");
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("out.wav").c_str(), &st), 0);
    // An ordinary new file asks for 0666, and a mask of 022 takes away the write bits for group
    // and others, which leaves 0644. The & 0777 drops the file type bits that stat() puts in the
    // same field.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

// --- Bad input through the whole command ------------------------------------

constexpr const char* kExistingOutput = "an earlier result that must survive";

struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the command inside the test process, with string streams for its output and a plain flag in
// place of a real terminal. The views point into args, which outlives the call.
CommandRun runCommand(const std::vector<std::string>& args, bool terminal = false) {
    const std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out, err;
    const int status = runProcessCommand(views, out, err, terminal);
    return {status, out.str(), err.str()};
}

// prepare puts the files it needs into the scratch directory before returning the arguments, so
// each case carries its own set-up. std::function lets lambdas with and without captures share one
// table.
struct ErrorCase {
    std::string what;
    std::function<std::vector<std::string>(const ScratchDirectory&)> prepare;  // returns the args
    std::string named;                   // the file or option the message must name
    bool needsPermissionChecks = false;  // root reads and writes everything
};

std::vector<std::string> humArgs(const std::string& in, const std::string& out) {
    return {in, out, "--mode", "hum60"};
}

TEST_F(FileProcessorTest, EachBadInputGivesOneLineAndLeavesTheOutputAlone) {
    // Writes a valid input and returns its path, so that a case using it has a single fault, the
    // one it is named after.
    const auto goodInput = [](const ScratchDirectory& d) {
        writeSound(d.file("in.wav"), kSampleRate, 1, testSignal(3000, 1, kSampleRate, 1));
        return d.file("in.wav");
    };
    const std::vector<ErrorCase> cases = {
        {"missing input",
         [](const ScratchDirectory& d) {
             return humArgs(d.file("nothing.wav"), d.file("out.wav"));
         },
         "nothing.wav"},
        {"input is a directory",
         [](const ScratchDirectory& d) {
             ::mkdir(d.file("folder").c_str(), 0755);
             return humArgs(d.file("folder"), d.file("out.wav"));
         },
         "folder"},
        {"unreadable input",
         [&](const ScratchDirectory& d) {
             const auto in = goodInput(d);
             ::chmod(in.c_str(), 0);
             return humArgs(in, d.file("out.wav"));
         },
         "in.wav", true},
        {"text file",
         [](const ScratchDirectory& d) {
             writeText(d.file("notes.txt"), "hum, hum, hum\n");
             return humArgs(d.file("notes.txt"), d.file("out.wav"));
         },
         "notes.txt"},
        {"empty file",
         [](const ScratchDirectory& d) {
             writeText(d.file("empty.wav"), "");
             return humArgs(d.file("empty.wav"), d.file("out.wav"));
         },
         "empty.wav"},
        {"broken header",
         [](const ScratchDirectory& d) {
             // The length is given because the text contains zero bytes; without it the string
             // would stop at the first one, after five characters. The 16 bytes end right after
             // the chunk name, before any format data.
             writeText(d.file("broken.wav"), std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16));
             return humArgs(d.file("broken.wav"), d.file("out.wav"));
         },
         "broken.wav"},
        {"rate below the canceller's range",
         [](const ScratchDirectory& d) {
             // One below the lowest rate the hum modes accept; the next case is one above the
             // highest, in the other hum mode.
             writeSound(d.file("low.wav"), 7999, 1, testSignal(3000, 1, 7999, 1));
             return humArgs(d.file("low.wav"), d.file("out.wav"));
         },
         "low.wav"},
        {"rate above the canceller's range",
         [](const ScratchDirectory& d) {
             writeSound(d.file("high.wav"), 48001, 2, testSignal(3000, 2, 48001, 1));
             return std::vector<std::string>{d.file("high.wav"), d.file("out.wav"), "--mode",
                                             "hum50"};
         },
         "high.wav"},
        {"unknown mode",
         [&](const ScratchDirectory& d) {
             // The beginning of both hum60 and hum50, which must not pass as an abbreviation of
             // either.
             return std::vector<std::string>{goodInput(d), d.file("out.wav"), "--mode", "hum"};
         },
         "--mode"},
        {"feedback out of range",
         [&](const ScratchDirectory& d) {
             auto args = humArgs(goodInput(d), d.file("out.wav"));
             args.insert(args.end(), {"--feedback", "101"});
             return args;
         },
         "--feedback"},
        {"volume out of range",
         [&](const ScratchDirectory& d) {
             auto args = humArgs(goodInput(d), d.file("out.wav"));
             // Given as one argument with an equals sign, so the minus sign does not begin an
             // argument of its own. The feedback case above passes its value separately.
             args.insert(args.end(), {"--volume=-1"});
             return args;
         },
         "--volume"},
        {"float input holding infinity",
         [](const ScratchDirectory& d) {
             std::vector<float> samples(30000, 0.25f);
             // Sample 20000 lies beyond the first 22 blocks of 882, so the fault is not at the
             // start of the file.
             samples[20000] = std::numeric_limits<float>::infinity();
             writeFloatSound(d.file("inf.wav"), kSampleRate, 1, samples);
             return humArgs(d.file("inf.wav"), d.file("out.wav"));
         },
         "inf.wav"},
        {"output folder missing",
         [&](const ScratchDirectory& d) {
             return humArgs(goodInput(d), d.file("no-such-folder/out.wav"));
         },
         "no-such-folder/out.wav"},
        {"output is a directory",
         [&](const ScratchDirectory& d) {
             ::mkdir(d.file("outdir").c_str(), 0755);
             return humArgs(goodInput(d), d.file("outdir"));
         },
         "outdir"},
        {"output folder not writable",
         [&](const ScratchDirectory& d) {
             ::mkdir(d.file("locked").c_str(), 0755);
             // Written before the folder loses its write permission, since afterwards no file can
             // be created in it. The existing file itself stays writable, so the refusal comes
             // from the folder. The loop gives the permission back after the checks, so the
             // contents can be deleted again.
             writeText(d.file("locked/out.wav"), kExistingOutput);
             ::chmod(d.file("locked").c_str(), 0555);
             return humArgs(goodInput(d), d.file("locked/out.wav"));
         },
         "locked/out.wav", true},
    };
    const bool root = ::geteuid() == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsPermissionChecks && root) continue;  // permissions do not bind root
        // A directory for each case, so that files made by one case cannot hide or explain a
        // leftover in another.
        ScratchDirectory scratch;
        writeText(scratch.file("out.wav"), kExistingOutput);
        const auto args = c.prepare(scratch);
        // Taken after prepare, so the case's own files count as present and anything extra must
        // come from the command.
        const auto before = scratch.entries();

        const CommandRun run = runCommand(args);

        // Any non-zero status will do here, because the table mixes wrong options with files that
        // fail.
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.out, "");
        // One newline in total, and at the very end as the next line checks, means exactly one
        // complete line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.err.ends_with("\n")) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(readText(scratch.file("out.wav")), kExistingOutput);
        EXPECT_EQ(scratch.entries(), before) << "a temporary file was left behind";
        ::chmod(scratch.file("locked").c_str(), 0755);
    }
}

// A full disk, simulated by a file-size limit: the write fails part-way.
TEST_F(FileProcessorTest, WriteFailurePartWayLeavesTheOutputAlone) {
    // Five seconds are 110250 samples of two bytes, about 220 KB, so a limit of 65536 bytes is
    // reached less than a third of the way through.
    writeSound(dir.file("in.wav"), kSampleRate, 1, testSignal(5 * kSampleRate, 1, kSampleRate, 2));
    writeText(dir.file("out.wav"), kExistingOutput);
    const auto before = dir.entries();

    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Copying the old limits keeps the hard limit. Lowering just the soft one lets an ordinary
    // user raise it again afterwards.
    rlimit small = previous;
    small.rlim_cur = 64 * 1024;  // the output needs about 220 KB
    // Passing the limit raises SIGXFSZ, which by default ends the process; ignored, it makes the
    // write fail with an error instead. So it is ignored before the limit is set, and its handler
    // comes back after the limit is lifted.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit binds the whole test process, so the input is written before it is set and the
    // checks wait until it is lifted.
    const CommandRun run = runCommand(humArgs(dir.file("in.wav"), dir.file("out.wav")));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("out.wav"), std::string::npos) << run.err;
    EXPECT_EQ(readText(dir.file("out.wav")), kExistingOutput);
    EXPECT_EQ(dir.entries(), before);
}

TEST_F(FileProcessorTest, SuccessfulRunSaysNothingAndReplacesTheOutput) {
    writeSound(dir.file("in.wav"), kSampleRate, 1, testSignal(3000, 1, kSampleRate, 1));
    writeText(dir.file("out.wav"), kExistingOutput);
    const CommandRun run = runCommand(humArgs(dir.file("in.wav"), dir.file("out.wav")));
    EXPECT_EQ(run.status, kExitSuccess);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // Reading 3000 samples back shows that the earlier text is gone and a sound file stands in its
    // place.
    EXPECT_EQ(readSound(dir.file("out.wav")).samples.size(), 3000u);
}

TEST_F(FileProcessorTest, HelpGoesToStandardOutput) {
    // No files and no mode are given, so help must be dealt with before the required arguments are
    // checked.
    const CommandRun run = runCommand({"--help"});
    EXPECT_EQ(run.status, kExitSuccess);
    EXPECT_NE(run.out.find("--mode"), std::string::npos);
    EXPECT_EQ(run.err, "");
}

struct ProgressCase {
    int seconds;
    bool terminal;
    bool quiet;
    bool shown;
};

TEST_F(FileProcessorTest, ProgressOnlyOnATerminalForInputsOverAMinute) {
    constexpr int kRate = 8000;  // small files, same rule
    // The first case shows progress, and each of the others changes one condition of it. 60
    // seconds shows nothing and 61 does, so the length must be more than a minute, not equal to
    // it.
    const std::vector<ProgressCase> cases = {
        {61, true, false, true},
        {61, true, true, false},
        {61, false, false, false},
        {60, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s, terminal " + std::to_string(c.terminal) +
                     ", quiet " + std::to_string(c.quiet));
        // The rule goes by duration, so a low rate keeps the file small: 61 seconds are 488000
        // samples.
        writeSound(dir.file("in.wav"), kRate, 1,
                   std::vector<Sample>(std::size_t(c.seconds) * kRate, 100));
        std::vector<std::string> args = {dir.file("in.wav"), dir.file("out.wav"), "--mode",
                                         "straight"};
        if (c.quiet) args.push_back("--quiet");
        const CommandRun run = runCommand(args, c.terminal);
        EXPECT_EQ(run.status, kExitSuccess) << run.err;
        if (c.shown) {
            // The last figure must be 100%, and the closing newline leaves the shell prompt on a
            // line of its own.
            EXPECT_NE(run.err.find("Processing: 100%"), std::string::npos) << run.err;
            EXPECT_TRUE(run.err.ends_with("\n"));
        } else {
            EXPECT_EQ(run.err, "");
        }
    }
}

}  // namespace
}  // namespace brimvale
