// brimvale-recording-check: what a station's recordings hold, for the figures.
//   compare FOLDER PLAYED.raw  the recordings of FOLDER end to end (by name)
//                              against the sound recorded from the output's
//                              monitor (raw native 16-bit mono): where they
//                              meet, and how many samples differ
//   held FILE KILLED_AT        what a file a kill -9 cut short holds: its first
//                              sample's UTC (from its tags), the seconds it
//                              holds, and the seconds lost before KILLED_AT
//                              (seconds since the Unix epoch)

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "record/retention.h"
#include "record/utc_time.h"
#include "test_signals.h"

namespace {

using namespace brimvale;

// The cleaned channel (the last) of a sound file; empty when it cannot be read.
std::vector<Sample> cleanedOf(const std::filesystem::path& path, SF_INFO& info) {
    std::vector<Sample> cleaned;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return cleaned;
    std::vector<Sample> frames(std::size_t(4096 * info.channels));
    for (sf_count_t got; (got = sf_readf_short(file, frames.data(), 4096)) > 0;) {
        for (sf_count_t f = 0; f < got; ++f) {
            cleaned.push_back(frames[std::size_t(f * info.channels + info.channels - 1)]);
        }
    }
    sf_close(file);
    return cleaned;
}

int compare(const std::filesystem::path& folder, const std::string& playedPath) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (isRecordingName(name) && entry.path().extension() != ".png" &&
            !name.starts_with("event-")) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<Sample> recorded;
    for (const auto& file : files) {
        SF_INFO info{};
        const auto cleaned = cleanedOf(file, info);
        std::printf("%s: %zu samples (%.3f s)\n", file.filename().c_str(), cleaned.size(),
                    double(cleaned.size()) / kSampleRate);
        recorded.insert(recorded.end(), cleaned.begin(), cleaned.end());
    }
    const std::vector<Sample> played = test::readSamples(playedPath);
    // The first whole second of the recording that is not silent, found in the played sound.
    std::size_t from = 0;
    while (from < recorded.size() && recorded[from] == 0) ++from;
    from = (from / kBlockSamples + 1) * kBlockSamples;
    if (recorded.size() < from + kSampleRate) {
        std::printf("the recordings hold too little sound to compare\n");
        return 1;
    }
    const auto at = test::find(played, recorded.data() + from, kSampleRate);
    if (!at) {
        std::printf("the recordings' sound was not found in the played sound\n");
        return 1;
    }
    // Second by second: each piece of the recording where the played sound
    // has it, next to where the piece before was. A piece found earlier than
    // that means the monitor's capture lost samples (the recorder cannot add
    // any); later, that the recording lacks some; not found, that it differs.
    std::ptrdiff_t offset = std::ptrdiff_t(*at) - std::ptrdiff_t(from);
    std::size_t compared = 0, pieces = 0, inPlace = 0, notFound = 0;
    std::ptrdiff_t captureLost = 0, recordingLacks = 0;
    for (std::size_t piece = from; piece + kSampleRate <= recorded.size(); piece += kSampleRate) {
        const std::ptrdiff_t expected = std::ptrdiff_t(piece) + offset;
        if (expected < 0 || std::size_t(expected) + kSampleRate > played.size()) break;
        ++pieces;
        compared += kSampleRate;
        if (test::mismatches(played, std::size_t(expected),
                             {recorded.begin() + std::ptrdiff_t(piece),
                              recorded.begin() + std::ptrdiff_t(piece + kSampleRate)}) == 0) {
            ++inPlace;
            continue;
        }
        const std::size_t lo =
            std::size_t(std::max<std::ptrdiff_t>(0, expected - 10 * kSampleRate));
        const auto found = test::find(played, recorded.data() + piece, kSampleRate, lo,
                                      std::size_t(expected) + 10 * kSampleRate + kSampleRate);
        if (!found) {
            ++notFound;
            continue;
        }
        const std::ptrdiff_t jump = std::ptrdiff_t(*found) - expected;
        (jump < 0 ? captureLost : recordingLacks) += jump < 0 ? -jump : jump;
        offset += jump;
    }
    std::printf(
        "%zu files, %zu samples (%.3f s) recorded; compared with the played sound second by "
        "second over %.0f s: %zu of %zu seconds sample for sample in place, %zu not found; "
        "the monitor's capture lost %td samples, the recording lacks %td\n",
        files.size(), recorded.size(), double(recorded.size()) / kSampleRate,
        double(compared) / kSampleRate, inPlace, pieces, notFound, captureLost, recordingLacks);
    return notFound == 0 && recordingLacks == 0 ? 0 : 1;
}

// The first sample's UTC from the file's tags: bext's time reference on the
// day of its origination date, or FLAC's DATE comment.
std::int64_t startOf(SNDFILE* file, const SF_INFO& info) {
    SF_BROADCAST_INFO bext{};
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
        sf_command(file, SFC_GET_BROADCAST_INFO, &bext, sizeof bext) == SF_TRUE) {
        std::int64_t day = 0;
        const std::string date(bext.origination_date, 10);
        isRecordingName(date + "T000000Z.wav", &day);
        const std::uint64_t reference =
            std::uint64_t(bext.time_reference_high) << 32 | bext.time_reference_low;
        return day + std::int64_t(reference) * kMicrosPerSecond / kSampleRate;
    }
    const char* date = sf_get_string(file, SF_STR_DATE);  // 2026-12-18T03:00:00.123456Z
    if (date == nullptr || std::strlen(date) < 27) return 0;
    const std::string text(date);
    std::int64_t second = 0;
    isRecordingName(text.substr(0, 10) + "T" + text.substr(11, 2) + text.substr(14, 2) +
                        text.substr(17, 2) + "Z.flac",
                    &second);
    return second + std::atoll(text.substr(20, 6).c_str());
}

int held(const std::filesystem::path& path, double killedAt) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        std::printf("%s does not open: %s\n", path.c_str(), sf_strerror(nullptr));
        return 1;
    }
    const std::int64_t start = startOf(file, info);
    sf_close(file);
    SF_INFO again{};
    const auto samples = cleanedOf(path, again);
    const double heldSeconds = double(samples.size()) / kSampleRate;
    const double span = killedAt - double(start) / 1e6;
    std::printf(
        "%s: first sample %s, %zu samples (%.3f s) held; killed %.3f s after its first "
        "sample: %.3f s lost\n",
        path.filename().c_str(), isoMillis(start).c_str(), samples.size(), heldSeconds, span,
        span - heldSeconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "compare") return compare(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "held") return held(argv[2], std::atof(argv[3]));
    std::fprintf(stderr,
                 "usage: brimvale-recording-check compare FOLDER PLAYED.raw\n"
                 "       brimvale-recording-check held FILE KILLED_AT_UNIX_SECONDS\n");
    return 2;
}
