// The station's day log on a real folder: the lines as a CSV reader takes
// them, one file per UTC day, and nothing lost or garbled when the folder
// goes away or a line is cut short.

#include "record/day_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace brimvale {
namespace {

namespace fs = std::filesystem;

// 2026-12-18T03:00:00Z in microseconds since the epoch.
constexpr std::int64_t kThreeOClock = 1'797'562'800'000'000LL;
// UTC days in epoch time have no leap seconds, so adding this moves to the same time on the next
// day.
constexpr std::int64_t kMicrosPerDay = 86'400'000'000LL;

// Gives each test an empty folder named after the test, so that tests run side by side in separate
// processes do not write into each other's logs.
class DayLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() / ("brimvale-day-log-" + std::string(test->name()));
        // A run that was killed leaves its folder behind, and the log appends to a day's file it
        // finds there, so old lines would end up in the comparison.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    // Runs after the test body has returned, so the logs declared there are already destroyed when
    // the folder is removed.
    void TearDown() override { fs::remove_all(folder_); }

    // Binary mode keeps line ends as they are on disk. A missing file reads as an empty string,
    // which matches none of the expected texts.
    std::string contents(const std::string& name) const {
        std::ifstream in(folder_ / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder_;
};

TEST(DayLogNames, TimesToTheMillisecondAndDaysInUtc) {
    // Microseconds are cut off, not rounded: 123'999 gives .123. Rounding would also carry the
    // next case, one microsecond before midnight, into the following day.
    EXPECT_EQ(utcMillisText(kThreeOClock + 123'999), "2026-12-18T03:00:00.123Z");
    EXPECT_EQ(utcMillisText(kThreeOClock + 21 * 3'600'000'000LL - 1), "2026-12-18T23:59:59.999Z");
    EXPECT_EQ(utcMillisText(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(dayLogName(kThreeOClock), "brimvale-2026-12-18.csv");
    EXPECT_EQ(dayLogName(kThreeOClock + 21 * 3'600'000'000LL), "brimvale-2026-12-19.csv");
}

TEST_F(DayLogTest, WritesAHeaderAndOneLinePerEventWithDetailsQuotedAsCsvNeeds) {
    struct Case {
        const char* detail;
        const char* field;
    };
    // A comma, a quote or a line break puts the field in quotes, and quotes inside it are doubled.
    // Spaces alone do not, and an empty detail stays empty.
    const Case cases[] = {
        {"", ""},
        {"2026-12-18T030000Z.flac, 158760000 samples",
         "\"2026-12-18T030000Z.flac, 158760000 samples\""},
        {"rms -41.2 dBFS peak -12.0 dBFS mains 50.01 Hz",
         "rms -41.2 dBFS peak -12.0 dBFS mains 50.01 Hz"},
        {"device said \"gone\"", "\"device said \"\"gone\"\"\""},
        {"two\nlines", "\"two\nlines\""},
    };
    DayLog log(folder_);
    std::string expected = "utc,event,detail\n";
    std::int64_t at = kThreeOClock;
    for (const Case& c : cases) {
        ASSERT_TRUE(log.write(at, "file-closed", c.detail)) << log.lastError();
        expected += utcMillisText(at) + ",file-closed," + c.field + "\n";
        // The extra 250 microseconds per step stay hidden until the fifth line, where four of them
        // make one millisecond: 03:00:06.001.
        at += 1'500'250;
    }
    // On the disk already, before the log is closed.
    EXPECT_EQ(contents("brimvale-2026-12-18.csv"), expected);
}

TEST_F(DayLogTest, StartsANewFileAtMidnightUtcAndAppendsToADaysFileAfterARestart) {
    const std::int64_t midnight = kThreeOClock + 21 * 3'600'000'000LL;
    {
        DayLog log(folder_);
        ASSERT_TRUE(log.write(midnight - 1000, "minute", "before"));
        ASSERT_TRUE(log.write(midnight, "minute", "after"));
    }
    DayLog again(folder_);  // a new run on the same day
    // The last millisecond of the 19th still belongs to the file the first log began, and the
    // second log must not repeat the header there.
    ASSERT_TRUE(again.write(midnight + kMicrosPerDay - 1, "recording-started", ""));

    EXPECT_EQ(contents("brimvale-2026-12-18.csv"),
              "utc,event,detail\n2026-12-18T23:59:59.999Z,minute,before\n");
    EXPECT_EQ(contents("brimvale-2026-12-19.csv"),
              "utc,event,detail\n2026-12-19T00:00:00.000Z,minute,after\n"
              "2026-12-19T23:59:59.999Z,recording-started,\n");
}

TEST_F(DayLogTest, SaysWhyWhenTheFolderIsGoneAndWritesAgainOnceItIsBack) {
    DayLog log(folder_);
    ASSERT_TRUE(log.write(kThreeOClock, "recording-started", ""));
    std::error_code removal;
    // The overload with an error code reports a refusal instead of throwing, so the test can skip
    // on such a system.
    fs::remove_all(folder_, removal);
    // Windows keeps a file that is open, and so its folder.
    if (removal) GTEST_SKIP() << "the folder of an open file cannot be removed here";

    // On POSIX systems a removed file that is still open goes on accepting writes, so a successful
    // write alone does not prove that the line is in the folder.
    EXPECT_FALSE(log.write(kThreeOClock + 1000, "file-opened", "lost"));
    EXPECT_NE(log.lastError().find(folder_.string()), std::string::npos) << log.lastError();
    EXPECT_FALSE(fs::exists(folder_)) << "the log must not make a removed folder again";

    fs::create_directories(folder_);
    ASSERT_TRUE(log.write(kThreeOClock + 2000, "recording-resumed", "")) << log.lastError();
    EXPECT_TRUE(log.lastError().empty());
    // The file is new, so it starts with a header again. The line refused in between is not
    // written later.
    EXPECT_EQ(contents("brimvale-2026-12-18.csv"),
              "utc,event,detail\n2026-12-18T03:00:00.002Z,recording-resumed,\n");
}

TEST_F(DayLogTest, ALineACrashCutShortIsClosedOffBeforeTheNextLine) {
    {
        // The inner scope closes the stream, so the torn line is on disk before the log opens the
        // file.
        std::ofstream torn(folder_ / "brimvale-2026-12-18.csv", std::ios::binary);
        torn << "utc,event,detail\n2026-12-18T02:59:59.000Z,minute,rms -4";
    }
    DayLog log(folder_);
    ASSERT_TRUE(log.write(kThreeOClock, "recording-started", ""));
    EXPECT_EQ(contents("brimvale-2026-12-18.csv"),
              "utc,event,detail\n2026-12-18T02:59:59.000Z,minute,rms -4\n"
              "2026-12-18T03:00:00.000Z,recording-started,\n");
}

#ifndef _WIN32
// A disk that fills in the middle of a line, made by a file size limit: the
// write fails and leaves no part of its line, and once there is room again
// the log goes on.
TEST_F(DayLogTest, AWriteThatFillsTheDiskFailsWithoutLeavingHalfALine) {
    DayLog log(folder_);
    ASSERT_TRUE(log.write(kThreeOClock, "recording-started", ""));
    const auto size = fs::file_size(folder_ / "brimvale-2026-12-18.csv");

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error instead, so this has to come before the limit is
    // lowered.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = saved;
    // Ten bytes fit less than the timestamp, so part of the line could reach the disk and would
    // have to be taken back. Only the soft limit changes, which lets the process raise it again.
    full.rlim_cur = rlim_t(size + 10);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    const bool written = log.write(kThreeOClock + 1000, "file-opened", "2026-12-18T030000Z.flac");
    // The limit applies to the whole process, so it is lifted before any check that could return
    // early or print to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(log.lastError().empty());
    ASSERT_TRUE(log.write(kThreeOClock + 2000, "recording-paused", "disk full")) << log.lastError();
    EXPECT_EQ(contents("brimvale-2026-12-18.csv"),
              "utc,event,detail\n2026-12-18T03:00:00.000Z,recording-started,\n"
              "2026-12-18T03:00:00.002Z,recording-paused,disk full\n");
}
#endif

}  // namespace
}  // namespace brimvale
