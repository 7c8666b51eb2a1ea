#include "day_log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace brimvale {
namespace {

constexpr std::int64_t kMicrosPerDay = 86'400'000'000LL;
constexpr std::string_view kHeader = "utc,event,detail\n";
constexpr std::size_t kLineReserve = 1024;  // longer lines are rare and still written

std::int64_t dayOf(std::int64_t utcMicros) noexcept {
    return utcMicros >= 0 ? utcMicros / kMicrosPerDay : -((-utcMicros - 1) / kMicrosPerDay) - 1;
}

std::chrono::year_month_day dateOf(std::int64_t day) noexcept {
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{day}}};
}

// Appends a CSV field, in quotes (and its quotes doubled) only when it needs them.
void appendField(std::string& line, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += field;
        return;
    }
    line += '"';
    for (const char c : field) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

bool syncFile(std::FILE* file) noexcept {
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return ::fsync(::fileno(file)) == 0;
#endif
}

// Takes back the part of a line that did not fit, so that the log holds only
// whole lines (a full disk has room for that).
void truncateTo(std::FILE* file, long size) noexcept {
#ifdef _WIN32
    _chsize_s(_fileno(file), size);
#else
    [[maybe_unused]] const int ignored = ::ftruncate(::fileno(file), off_t(size));
#endif
}

// Whether the open file has been deleted from its folder (with the folder,
// say): writes to it would still succeed, and be lost. Windows does not let
// an open file be deleted.
bool removedFromFolder([[maybe_unused]] std::FILE* file) noexcept {
#ifdef _WIN32
    return false;
#else
    struct stat status {};
    return ::fstat(::fileno(file), &status) == 0 && status.st_nlink == 0;
#endif
}

// A new file's name in its folder reaches the disk only when the folder does.
void syncFolder([[maybe_unused]] const std::filesystem::path& folder) noexcept {
#ifndef _WIN32
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

using TimeText = char[40];

void formatUtcMillis(std::int64_t utcMicros, TimeText& text) noexcept {
    const std::int64_t day = dayOf(utcMicros);
    const std::int64_t millis = (utcMicros - day * kMicrosPerDay) / 1000;
    const std::chrono::year_month_day date = dateOf(day);
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(millis / 3'600'000),
                  int(millis / 60'000 % 60), int(millis / 1000 % 60), int(millis % 1000));
}

}  // namespace

std::string utcMillisText(std::int64_t utcMicros) {
    TimeText text;
    formatUtcMillis(utcMicros, text);
    return text;
}

std::string dayLogName(std::int64_t utcMicros) {
    const std::chrono::year_month_day date = dateOf(dayOf(utcMicros));
    char name[40];
    std::snprintf(name, sizeof name, "brimvale-%04d-%02u-%02u.csv", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()));
    return name;
}

DayLog::DayLog(std::filesystem::path folder) : folder_(std::move(folder)) {
    line_.reserve(kLineReserve);
    lastError_.reserve(256);
}

DayLog::~DayLog() { close(); }

void DayLog::close() noexcept {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

bool DayLog::fail(const char* what, int error) noexcept {
    try {
        const std::filesystem::path path = folder_ / dayLogName(openDay_ * kMicrosPerDay);
        lastError_ =
            std::string(what) + " " + path.string() + ": " + std::system_category().message(error);
    } catch (...) {
        lastError_.clear();
    }
    close();
    return false;
}

bool DayLog::open(std::int64_t day) noexcept {
    close();
    openDay_ = day;
    std::error_code error;
    const std::filesystem::path path = folder_ / dayLogName(day * kMicrosPerDay);
    // A folder that is gone is not made again: it may be a card that was pulled.
    if (!std::filesystem::is_directory(folder_, error)) {
        return fail("Cannot open the log", error ? error.value() : ENOENT);
    }
#ifdef _WIN32
    file_ = _wfopen(path.c_str(), L"ab");
#else
    file_ = std::fopen(path.c_str(), "ab");
#endif
    if (file_ == nullptr) return fail("Cannot open the log", errno);
    // Each line goes to the file in one write, nothing left in a buffer.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    if (std::fseek(file_, 0, SEEK_END) != 0) return fail("Cannot read the log", errno);
    const long size = std::ftell(file_);
    if (size < 0) return fail("Cannot read the log", errno);
    size_ = size;
    if (size == 0) {
        // A new day's file: the header, and the file's name made durable.
        if (std::fwrite(kHeader.data(), 1, kHeader.size(), file_) != kHeader.size() ||
            !syncFile(file_)) {
            truncateTo(file_, 0);
            return fail("Cannot write the log", errno);
        }
        size_ = long(kHeader.size());
        syncFolder(folder_);
        return true;
    }
    // The last line may have been cut short by a crash or a full disk: the
    // next line starts on a line of its own.
    std::FILE* reader = nullptr;
#ifdef _WIN32
    reader = _wfopen(path.c_str(), L"rb");
#else
    reader = std::fopen(path.c_str(), "rb");
#endif
    if (reader == nullptr) return fail("Cannot read the log", errno);
    int last = '\n';
    if (std::fseek(reader, size - 1, SEEK_SET) == 0) last = std::fgetc(reader);
    std::fclose(reader);
    if (last != '\n') {
        if (std::fputc('\n', file_) == EOF) return fail("Cannot write the log", errno);
        ++size_;
    }
    return true;
}

bool DayLog::write(std::int64_t utcMicros, std::string_view event,
                   std::string_view detail) noexcept {
    const std::int64_t day = dayOf(utcMicros);
    if (file_ != nullptr && (day != openDay_ || removedFromFolder(file_))) close();
    if (file_ == nullptr && !open(day)) return false;
    try {
        TimeText time;
        formatUtcMillis(utcMicros, time);
        line_ = time;
        line_ += ',';
        appendField(line_, event);
        line_ += ',';
        appendField(line_, detail);
        line_ += '\n';
    } catch (...) {
        lastError_ = "No memory for a log line";
        return false;
    }
    errno = 0;
    if (std::fwrite(line_.data(), 1, line_.size(), file_) != line_.size() || !syncFile(file_)) {
        const int error = errno != 0 ? errno : ENOSPC;
        truncateTo(file_, size_);
        return fail("Cannot write the log", error);
    }
    size_ += long(line_.size());
    lastError_.clear();
    return true;
}

}  // namespace brimvale
