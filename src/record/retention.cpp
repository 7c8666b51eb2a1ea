/*
 * Judges by file names alone which files in a folder are recordings, and deletes the oldest until
 * the limits hold. applyRetention passes the folder's regular files through isRecordingName, which
 * parses strictly and yields the time in the name, then gathers files with the same stem into one
 * recording and walks these from oldest to newest. A recording's age comes from its name, not from
 * the file's modification time, so copying or touching a file doesn't change it.
 */
#include "retention.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <system_error>

#include "utc_time.h"

namespace brimvale {
namespace {

// Reads `width` digits at text[at]; -1 when any is not a digit.
int digits(std::string_view text, std::size_t at, std::size_t width) noexcept {
    if (at + width > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "YYYY-MM-DDTHHMMSSZ" at the start of text: its instant, or false.
bool stemTime(std::string_view text, std::int64_t& utcMicros) noexcept {
    // The length is checked first because positions up to text[17] are then read directly; what
    // follows the Z is left to the caller.
    if (text.size() < 18 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[17] != 'Z') {
        return false;
    }
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 13, 2),
              second = digits(text, 15, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59) {
        return false;
    }
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{unsigned(month)},
                                           std::chrono::day{unsigned(day)}};
    // The ranges above let 2026-02-30 through; the calendar refuses it here.
    if (!date.ok()) return false;
    const std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
    // 031502 gives 3 * 3600 + 15 * 60 + 2 = 11702 seconds into the day.
    utcMicros = days * kMicrosPerDay + (hour * 3600 + minute * 60 + second) * kMicrosPerSecond;
    return true;
}

// The same recording's files share their name up to the extension.
std::string_view stemOf(std::string_view name) noexcept { return name.substr(0, name.rfind('.')); }

}  // namespace

bool isRecordingName(std::string_view name, std::int64_t* utcMicros) noexcept {
    std::string_view rest = name;
    if (rest.starts_with("event-")) rest.remove_prefix(6);
    std::int64_t time = 0;
    if (!stemTime(rest, time)) return false;
    rest.remove_prefix(18);
    if (rest.starts_with("-")) {  // "-2" …"-999": a second file of the same second
        std::size_t n = 1;
        while (n < rest.size() && n <= 3 && std::isdigit(static_cast<unsigned char>(rest[n]))) ++n;
        // At most three digits are taken, so "-1000.wav" leaves "0.wav", which fails the extension
        // test below. A bare "-" or a leading zero is refused.
        if (n == 1 || rest[1] == '0') return false;
        rest.remove_prefix(n);
    }
    if (rest != ".flac" && rest != ".wav" && rest != ".png") return false;
    if (utcMicros != nullptr) *utcMicros = time;
    return true;
}

RetentionResult applyRetention(const std::filesystem::path& folder, int keepDays,
                               std::uint64_t keepBytes, std::int64_t nowUtcMicros) {
    RetentionResult result;
    // One recording with its picture: they are counted and deleted together.
    struct Recording {
        std::int64_t utcMicros = 0;
        std::uint64_t bytes = 0;
        std::vector<std::filesystem::path> files;
    };
    // By name: the time first, so oldest first.
    std::map<std::string, Recording> recordings;
    std::uint64_t total = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        std::int64_t time = 0;
        if (!entry.is_regular_file(ec) || !isRecordingName(name, &time)) continue;
        const std::uint64_t bytes = entry.file_size(ec);
        if (ec) continue;
        std::string key(stemOf(name));
        // Event clips sort among the recordings by their time.
        if (key.starts_with("event-")) key = key.substr(6) + "~event";
        Recording& recording = recordings[key];
        recording.utcMicros = time;
        recording.bytes += bytes;
        recording.files.push_back(entry.path());
        total += bytes;
    }
    if (ec) result.error = "reading " + folder.string() + ": " + ec.message();

    // With no day limit the bound is the lowest possible time, so nothing is older than it.
    const std::int64_t oldestKept =
        keepDays > 0 ? nowUtcMicros - std::int64_t(keepDays) * kMicrosPerDay : INT64_MIN;
    // The newest recording always stays, whatever the limits.
    std::size_t left = recordings.size();
    // Stopping at the first recording within both limits is enough, as the later ones are newer
    // and the total no longer changes. With keepBytes 100 and sizes 60, 50 and 40, removing the
    // first brings 150 down to 90 and the walk ends.
    for (auto& [key, recording] : recordings) {
        if (left-- <= 1) break;
        const bool tooOld = recording.utcMicros < oldestKept;
        const bool tooMuch = keepBytes > 0 && total > keepBytes;
        if (!tooOld && !tooMuch) break;
        // Directory order is unspecified; sorting gives the result a fixed order.
        std::sort(recording.files.begin(), recording.files.end());
        for (const auto& file : recording.files) {
            // A file that has already gone returns false without an error, so it is neither listed
            // nor reported.
            if (std::filesystem::remove(file, ec)) {
                result.removed.push_back(file.filename().string());
            } else if (ec) {
                result.error = "deleting " + file.string() + ": " + ec.message();
            }
        }
        total -= recording.bytes;
    }
    return result;
}

}  // namespace brimvale
