// brimvale-station on a private sound server: it records what it plays from
// the moment it starts, and SIGTERM or SIGINT closes the file cleanly, with
// its spectrogram and the day's log beside it.

#include <gtest/gtest.h>
#include <sndfile.h>

#include "scratch_directory.h"
#include "station_run.h"

namespace brimvale {
namespace {

TEST(StationLive, RecordsAndClosesCleanlyOnEachEndSignal) {
    for (const int signal : {SIGTERM, SIGINT}) {
        test::ScratchDirectory scratch;
        const auto folder = scratch.path() / "night";
        const auto run =
            test::runStation({"--folder", folder.string(), "--minutes", "1", "--mode", "hum60"},
                             scratch.file("live"), std::chrono::seconds(4), signal);
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::filesystem::path> flac, png, csv;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const auto extension = entry.path().extension();
            (extension == ".flac" ? flac : extension == ".png" ? png : csv).push_back(entry.path());
        }
        // A minute boundary may fall in the run: one file or two.
        ASSERT_GE(flac.size(), 1U) << run.err;
        EXPECT_EQ(png.size(), flac.size());
        ASSERT_EQ(csv.size(), 1U);
        sf_count_t frames = 0;
        for (const auto& file : flac) {
            SF_INFO info{};
            SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
            ASSERT_NE(sound, nullptr) << file;
            frames += info.frames;
            sf_close(sound);
        }
        // Some seconds of sound (a sanitizer build starts slowly), and every
        // sample the log says each file closed with is in it.
        EXPECT_GT(frames, 22050);
        const std::string log = test::fileText(csv[0].string());
        sf_count_t closedWith = 0;
        for (std::size_t at = log.find(",file-closed,"); at != std::string::npos;
             at = log.find(",file-closed,", at + 1)) {
            const std::size_t comma = log.find(", ", at + 13);
            closedWith += std::stoll(log.substr(comma + 2));
        }
        EXPECT_EQ(closedWith, frames);
        for (const char* event : {"utc,event,detail", ",station-started,", ",recording-started,",
                                  ",file-opened,", ",file-closed,", ",station-stopped,"}) {
            EXPECT_NE(log.find(event), std::string::npos) << event << "\n" << log;
        }
        EXPECT_NE(run.err.find(signal == SIGTERM ? "stopped by SIGTERM" : "stopped by SIGINT"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace brimvale
