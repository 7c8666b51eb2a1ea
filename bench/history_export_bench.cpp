// A full 300-second save (a file of 13,230,044 bytes) against copying a file
// of the same size on the same disk. Goal: the save within twice the copy's
// time, and under 100 ms. The save is measured as the program does it (flushed
// to the disk before "Done") and without the flush, and the copy both ways
// too, so that like is compared with like. The unflushed copy to a new name
// never touches the disk inside the loop (nothing asks the file system to
// write it out), so it is the floor of what page-cache writes cost. Everything happens in one
// scratch directory under the system's temporary directory.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "export/history_export.h"
#include "export/replacing_file.h"
#include "pump_harness.h"

namespace brimvale {
namespace {

constexpr std::size_t kFullFileBytes = 13'230'044;
constexpr std::size_t kCopyChunk = 1 << 20;

class NoView final : public ExportView {
public:
    void setStatusText(std::string_view text) override { status = text; }
    void setFileNameText(std::string_view) override {}
    void setLengthText(std::string_view) override {}
    std::string_view status;
};

// A scratch working directory for the life of the benchmark.
class Scratch {
public:
    Scratch() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brimvale-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~Scratch() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

void fullSave(benchmark::State& state, bool syncToDisk) {
    Scratch scratch;
    test::PumpHarness h;
    h.runEvents(kHistorySlots + 100);
    NoView view;
    ReplacingFile file(syncToDisk);
    HistoryExport history(*h.pump, view, file);
    history.setDefaults();
    history.stepSaveSeconds(-1000);  // 300 s
    for (auto _ : state) {
        history.save();
        if (view.status != HistoryExport::kDone) state.SkipWithError("save failed");
        history.stepFileNumber(+1);  // the same name again: each save replaces the file
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kFullFileBytes));
}

void BM_FullSave(benchmark::State& state) { fullSave(state, true); }
void BM_FullSaveUnflushed(benchmark::State& state) { fullSave(state, false); }

// Read and write in chunks: cp's way over the previous copy (truncated), or
// into a name that does not exist yet.
void copyFile(benchmark::State& state, bool syncToDisk, bool newName) {
    Scratch scratch;
    {
        std::vector<char> content(kFullFileBytes, 'a');
        const int fd = ::open("source.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, content.data(), content.size()) != ssize_t(content.size())) {
            state.SkipWithError("cannot make the source file");
            return;
        }
        ::fsync(fd);
        ::close(fd);
    }
    std::vector<char> buffer(kCopyChunk);
    for (auto _ : state) {
        const int in = ::open("source.bin", O_RDONLY);
        if (newName) ::unlink("copy.bin");
        const int out = ::open("copy.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ssize_t got = 0;
        while ((got = ::read(in, buffer.data(), buffer.size())) > 0) {
            if (::write(out, buffer.data(), std::size_t(got)) != got)
                state.SkipWithError("short write");
        }
        if (syncToDisk) ::fsync(out);
        ::close(out);
        ::close(in);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kFullFileBytes));
}

void BM_CopySameSize(benchmark::State& state) { copyFile(state, true, false); }
void BM_CopySameSizeUnflushed(benchmark::State& state) { copyFile(state, false, false); }
void BM_CopyToNewNameUnflushed(benchmark::State& state) { copyFile(state, false, true); }

// The block event that follows a save puts the save's detours into their
// slots: its cost with the whole pool to restore (a save that took 30 s),
// against the 40 ms an event may take.
void BM_EventRestoringFullPool(benchmark::State& state) {
    test::PumpHarness h;
    h.runEvents(kHistorySlots + 100);
    for (auto _ : state) {
        state.PauseTiming();
        h.pump->beginHistoryRead();
        h.runEvents(kDetourBlocks);
        h.pump->endHistoryRead();
        state.ResumeTiming();
        h.runEvents(1);
    }
}

// An ordinary event, for comparison (no detours to restore).
void BM_EventWithoutRestore(benchmark::State& state) {
    test::PumpHarness h;
    h.runEvents(kHistorySlots + 100);
    for (auto _ : state) h.runEvents(1);
}

BENCHMARK(BM_EventRestoringFullPool)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EventWithoutRestore)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopySameSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullSaveUnflushed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopySameSizeUnflushed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyToNewNameUnflushed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brimvale
