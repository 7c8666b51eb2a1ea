#pragma once
// The station's log: one CSV file per UTC day beside the recordings,
// brimvale-YYYY-MM-DD.csv, one line per event, "utc,event,detail", the time
// to the millisecond (2026-12-18T03:00:00.123Z). Each line is on the disk
// before write returns, so a power cut loses at most the line being written;
// a line a crash cut short is closed off before the next one. When a line
// cannot be written (a full disk, a removed folder) write says so, takes back
// what part of it reached the file, and the next call opens the file again.
// Runs on the recorder's writer thread.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace brimvale {

// "2026-12-18T03:00:00.123Z": a UTC time in microseconds since the Unix
// epoch, to the millisecond (rounded down).
std::string utcMillisText(std::int64_t utcMicros);
// The day's log file name, "brimvale-2026-12-18.csv".
std::string dayLogName(std::int64_t utcMicros);

class DayLog {
public:
    explicit DayLog(std::filesystem::path folder);
    ~DayLog();
    DayLog(const DayLog&) = delete;
    DayLog& operator=(const DayLog&) = delete;

    // Appends one line to the log of utcMicros's UTC day; event is a short
    // kebab-case name, detail free text (quoted as CSV needs). False when the
    // line could not be written; lastError() then says why.
    bool write(std::int64_t utcMicros, std::string_view event, std::string_view detail) noexcept;
    const std::string& lastError() const noexcept { return lastError_; }

private:
    bool open(std::int64_t day) noexcept;
    void close() noexcept;
    bool fail(const char* what, int error) noexcept;

    std::filesystem::path folder_;
    std::FILE* file_ = nullptr;
    std::int64_t openDay_ = 0;  // days since the epoch of the open file
    long size_ = 0;             // of the open file, up to its last whole line
    std::string line_;          // reused for every line
    std::string lastError_;
};

}  // namespace brimvale
