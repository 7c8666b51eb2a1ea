// brimvale-station as a command: --help, and a clear message with exit
// status 2 for a bad value, before any sound device is opened.

#include <gtest/gtest.h>

#include "scratch_directory.h"
#include "station_run.h"

namespace brimvale {
namespace {

TEST(BrimvaleStation, HelpListsTheOptions) {
    test::ScratchDirectory scratch;
    const auto run = test::runStation({"--help"}, scratch.file("help"));
    EXPECT_EQ(run.status, 0);
    for (const char* option :
         {"Usage: brimvale-station", "--folder", "--minutes", "--format", "--record", "--mode",
          "--feedback", "--volume", "--canceller", "--keep-days", "--keep-gb", "--events"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
}

TEST(BrimvaleStation, BadValueIsNamedWithExitStatus2) {
    test::ScratchDirectory scratch;
    const auto run = test::runStation({"--folder", scratch.file("night"), "--format", "mp3"},
                                      scratch.file("bad"));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "brimvale-station: --format: unknown format 'mp3' (use flac or wav)\n");
    EXPECT_FALSE(std::filesystem::exists(scratch.file("night")));
}

}  // namespace
}  // namespace brimvale
