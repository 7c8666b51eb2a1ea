// The Windows program's audio side on the WinMM backend, for the live tests
// under Wine (tests/windows/winmm_live_test.sh drives it beside the sound
// server's own clients, which are Linux programs).
//
//   winmm_live_probe make-noise FILE SECONDS          white noise to feed
//   winmm_live_probe make-hum FILE SECONDS HZ         a mains hum to feed
//   winmm_live_probe run MODE CUSHION READY STOP [HEARD-DIR]
//       start the devices; create READY once blocks flow; stop when STOP
//       appears (MODE: straight|hum60); with HEARD-DIR, then save the whole
//       history there (VLF001.WAV): what the program heard and played
//   winmm_live_probe start-only                       start and stop; prints the text
//   winmm_live_probe check-straight FED RECORDED SECONDS-RUN [SKIP-SECONDS]
//       the fed noise in the recording bit for bit; gaps counted (after the
//       first SKIP-SECONDS of the fed noise, for a recording that holds only
//       the end of it)
//   winmm_live_probe check-hum FED RECORDED DB        the hum down by DB
//
// Exit status 0 when the run or the check passed, 1 when a check failed,
// 2 on wrong use or a file that cannot be read.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/winmm/winmm_backend.h"
#include "audio_engine.h"
#include "dsp/processing_mode.h"
#include "recording_gaps.h"
#include "test_signals.h"

namespace brimvale {
namespace {

using namespace std::chrono_literals;
using test::hum;
using test::noise;
using test::readSamples;
using test::rms;
using test::writeSamples;
using Clock = std::chrono::steady_clock;

bool exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// The mains hum the live test feeds: harmonics up to the seventh.
const std::vector<std::pair<int, double>> kFedHum = {
    {1, 6000.0}, {2, 1500.0}, {3, 3000.0}, {5, 1500.0}, {7, 800.0}};

// The program's audio side as the dialog wires it, on the WinMM backend.
struct WinmmProgram {
    explicit WinmmProgram(int cushionBlocks)
        : backend(cushionBlocks), engine(AudioEngine::create(backend)) {}
    WinmmBackend backend;
    std::unique_ptr<AudioEngine> engine;  // 13.2 MB of history: on the heap

    std::string_view start() { return engine->start(); }
    void selectMode(ProcessingMode mode) { engine->selectMode(mode); }
    void stop() { engine->stop(); }
};

unsigned long long count(const std::atomic<std::uint64_t>& counter) {
    return static_cast<unsigned long long>(counter.load());
}

void printCounters(const WinmmProgram& program, Clock::duration ran) {
    const WinmmCounters& c = program.backend.counters();
    std::printf(
        "ran %.1f s, cushion %d blocks (%d ms); device blocks %llu, pump blocks %llu, "
        "events dropped %llu, writes refused %llu, events owed %llu, events held for input %llu, "
        "capture behind %llu, capture samples dropped %llu, surplus blocks %llu, "
        "event thread raised %s\n",
        std::chrono::duration<double>(ran).count(), program.backend.cushionBlocks(),
        program.backend.cushionBlocks() * 40, count(c.deviceBlocksDone), count(c.blocksReported),
        count(c.eventsDropped), count(c.writesRefused), count(c.eventsOwed),
        count(c.eventsHeldForInput), count(c.captureBehind), count(c.captureDroppedSamples),
        count(c.captureSurplusBlocks), c.eventThreadRealtime.load() ? "yes" : "no");
}

// The history as the Save button writes it, all 300 s: set beside the
// recording, it tells a gap in the capture from one in the playback.
bool saveHistory(WinmmProgram& program, const char* directory) {
    if (!SetCurrentDirectoryA(directory)) return false;
    AudioEngine& engine = *program.engine;
    engine.setSaveDefaults();
    engine.stepSaveSeconds(HistoryExport::kDefaultSaveSeconds - HistoryExport::kLongestSave);
    engine.save();
    return exists("VLF001.WAV");
}

int run(const char* mode, int cushion, const char* ready, const char* stop, const char* heard) {
    const auto made = std::make_unique<WinmmProgram>(cushion);
    WinmmProgram& program = *made;
    program.selectMode(std::strcmp(mode, "hum60") == 0 ? ProcessingMode::HumNull60
                                                       : ProcessingMode::StraightThru);
    const auto began = Clock::now();
    if (const std::string_view text = program.start(); !text.empty()) {
        std::printf("start: %.*s\n", int(text.size()), text.data());
        return 1;
    }
    const auto deadline = Clock::now() + 5s;
    while (program.backend.counters().blocksReported.load() < 2 && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    if (program.backend.counters().blocksReported.load() < 2) {
        std::printf("no block events\n");
        return 1;
    }
    if (FILE* mark = std::fopen(ready, "wb")) std::fclose(mark);
    const auto longest = Clock::now() + 15min;
    while (!exists(stop) && Clock::now() < longest) std::this_thread::sleep_for(10ms);
    program.stop();
    printCounters(program, Clock::now() - began);
    if (heard != nullptr && !saveHistory(program, heard)) {
        std::printf("the history could not be saved in %s\n", heard);
        return 1;
    }
    return 0;
}

int startOnly() {
    const auto made = std::make_unique<WinmmProgram>(WinmmBackend::kDefaultCushionBlocks);
    WinmmProgram& program = *made;
    const std::string_view text = program.start();
    program.stop();
    std::printf("%.*s\n", int(text.size()), text.data());
    return 0;
}

int checkStraight(const char* fedPath, const char* recordedPath, double secondsRun,
                  double skipSeconds) {
    std::vector<Sample> fed = readSamples(fedPath);
    const auto skipped = std::min(fed.size(), std::size_t(skipSeconds * kSampleRate));
    fed.erase(fed.begin(), fed.begin() + std::ptrdiff_t(skipped));
    const std::vector<Sample> recorded = readSamples(recordedPath);
    if (fed.empty()) return 2;
    const test::GapReport report = test::compareWithGaps(fed, recorded);
    if (!report.found) {
        std::printf("the fed signal is not in the recording (%zu samples recorded)\n",
                    recorded.size());
        return 1;
    }
    const double minutes = secondsRun / 60.0;
    std::printf(
        "fed %zu samples, found at %zu; gaps %zu (%zu samples inserted, %zu dropped), "
        "%zu samples differ; %.1f gaps per ten minutes\n",
        fed.size(), report.offset, report.gaps, report.insertedSamples, report.droppedSamples,
        report.differing, minutes > 0 ? double(report.gaps) * 10.0 / minutes : 0.0);
    for (const auto& gap : report.firstGaps) {
        std::printf("  gap at fed sample %zu (%.3f s): %lld samples %s\n", gap.at,
                    double(gap.at) / kSampleRate, std::abs(gap.samples),
                    gap.samples > 0 ? "inserted" : "lost");
    }
    return report.gaps == 0 && report.differing == 0 && report.compared == fed.size() ? 0 : 1;
}

int checkHum(const char* fedPath, const char* recordedPath, double requiredDropDb) {
    const std::vector<Sample> fed = readSamples(fedPath);
    const std::vector<Sample> recording = readSamples(recordedPath);
    if (fed.empty()) return 2;
    // The canceller's lines hold silence when the hum arrives, so its first
    // period comes out whole: that marks where the hum begins.
    std::size_t onset = 0;
    while (onset < recording.size() && std::abs(recording[onset]) < 2000) ++onset;
    const std::size_t begin = onset + kSampleRate;  // a second to settle
    const std::size_t end = begin + kSampleRate / 2;
    if (end > recording.size()) {
        std::printf("the hum never came out or the recording is short (%zu samples)\n",
                    recording.size());
        return 1;
    }
    const double dropDb = test::decibels(rms(fed), std::max(rms(recording, begin, end), 1e-3));
    std::printf("hum down %.1f dB after a second (at least %.1f needed)\n", dropDb, requiredDropDb);
    return dropDb >= requiredDropDb ? 0 : 1;
}

}  // namespace
}  // namespace brimvale

int main(int argc, char** argv) {
    using namespace brimvale;
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "make-noise" && argc == 4) {
        return writeSamples(argv[2],
                            noise(std::size_t(std::atof(argv[3]) * kSampleRate), 20261216u, 20000))
                   ? 0
                   : 2;
    }
    if (command == "make-hum" && argc == 5) {
        return writeSamples(argv[2], hum(std::size_t(std::atof(argv[3]) * kSampleRate),
                                         std::atof(argv[4]), kFedHum))
                   ? 0
                   : 2;
    }
    if (command == "run" && (argc == 6 || argc == 7))
        return run(argv[2], std::atoi(argv[3]), argv[4], argv[5], argc == 7 ? argv[6] : nullptr);
    if (command == "start-only" && argc == 2) return startOnly();
    if (command == "check-straight" && (argc == 5 || argc == 6))
        return checkStraight(argv[2], argv[3], std::atof(argv[4]),
                             argc == 6 ? std::atof(argv[5]) : 0);
    if (command == "check-hum" && argc == 5) return checkHum(argv[2], argv[3], std::atof(argv[4]));
    std::fprintf(stderr, "usage: see the top of winmm_live_probe.cpp\n");
    return 2;
}
