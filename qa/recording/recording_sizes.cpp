// brimvale-recording-sizes: how much disk an hour of recording takes, per
// format and channel choice, on two kinds of material: mains hum with noise,
// and natural-radio-like material (the canceller comparison's) with its hum
// removed by the hum mode, as a station records it. Five minutes of each are
// recorded through the recorder's own writer and scaled to the hour.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "comparison_material.h"
#include "dsp/block_processor.h"
#include "dsp/signal_chain_parts.h"
#include "record/recording_writer.h"
#include "record/utc_time.h"
#include "test_signals.h"

namespace {

using namespace brimvale;

constexpr double kSeconds = 300.0;

class NoEvents final : public RecorderEvents {
public:
    void recorderEvent(std::int64_t, std::string_view, std::string_view) override {}
};

struct Material {
    const char* name;
    std::vector<Sample> input;
    std::vector<Sample> cleaned;
};

std::vector<Sample> cleanedBy(const std::vector<Sample>& input, ProcessingMode mode) {
    std::vector<Sample> cleaned(input.size());
    SignalChainParts parts;
    fillGainTable(parts.gains);
    parts.selectMode(mode);
    for (std::size_t at = 0; at + kBlockSamples <= input.size(); at += kBlockSamples) {
        processBlock(input.data() + at, cleaned.data() + at, parts.chain);
    }
    return cleaned;
}

std::uint64_t recordedBytes(const Material& m, RecordingFormat format, RecordedChannels channels) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("brimvale-recording-sizes-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    NoEvents events;
    RecordingSettings settings;
    settings.folder = folder;
    settings.format = format;
    settings.channels = channels;
    {
        RecordingWriter writer(settings, makeSndfileWriter(), events);
        std::int64_t clock = 1'797'552'000'000'000LL;  // on the hour: one file
        for (std::size_t at = 0; at + kBlockSamples <= m.input.size(); at += kBlockSamples) {
            writer.addBlock(m.input.data() + at, m.cleaned.data() + at, clock);
            clock += kBlockMicros;
        }
        writer.end("measured");
    }
    std::uint64_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".png") bytes += entry.file_size();
    }
    std::filesystem::remove_all(folder);
    return bytes;
}

}  // namespace

int main() {
    const std::size_t count = std::size_t(kSeconds * kSampleRate) / kBlockSamples * kBlockSamples;
    std::vector<Material> materials;

    // 60 Hz hum with harmonics under white noise 20 dB down, straight through.
    auto hummed =
        test::mix(test::hum(count, 60.0, {{1, 6000}, {2, 2000}, {3, 3000}, {5, 1500}, {7, 800}}),
                  test::noise(count, 7, 600));
    materials.push_back({"hum with noise, straight through", hummed, hummed});
    materials.push_back({"hum with noise, hum removed (hum60)", hummed,
                         cleanedBy(hummed, ProcessingMode::HumNull60)});

    comparison::MaterialRecipe recipe;
    recipe.seconds = kSeconds;
    auto radio = comparison::synthesize(recipe).input;
    radio.resize(count);
    materials.push_back({"natural radio under hum, hum removed (hum60)", radio,
                         cleanedBy(radio, ProcessingMode::HumNull60)});

    std::printf("%-46s %14s %14s %14s %14s\n", "material (MB per hour)", "FLAC cleaned",
                "FLAC both", "WAV cleaned", "WAV both");
    for (const Material& m : materials) {
        std::printf("%-46s", m.name);
        for (const auto format : {RecordingFormat::Flac, RecordingFormat::Wav}) {
            for (const auto channels :
                 {RecordedChannels::Cleaned, RecordedChannels::InputAndCleaned}) {
                const double perHour =
                    double(recordedBytes(m, format, channels)) * 3600.0 / kSeconds;
                std::printf(" %14.1f", perHour / 1e6);
            }
        }
        std::printf("\n");
    }
    return 0;
}
