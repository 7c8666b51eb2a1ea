// The program's own choice of path at start-up, on whatever the environment
// offers (BRIMVALE_EXPECTED_PATH names what it should take): PipeWire natively
// when a PipeWire daemon answers, else the pulse protocol when a server
// answers, else PortAudio. Whichever it takes, start-up succeeds where a
// server runs and fails with the same first text where none does.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "live_harness.h"

namespace brimvale::live {
namespace {

std::string_view pathTaken(const AudioPath& path) {
    if (path.pipewire() != nullptr) return "pipewire";
    if (path.pulse() != nullptr) return "pulse";
    return "portaudio";
}

TEST(LivePathChoice, TheProgramTakesTheBestPathOnOffer) {
    const char* expected = std::getenv("BRIMVALE_EXPECTED_PATH");
    ASSERT_NE(expected, nullptr) << "BRIMVALE_EXPECTED_PATH names the path to expect";
    auto program = std::make_unique<LiveProgram>(AudioPathChoice::Automatic);
    EXPECT_EQ(pathTaken(program->path()), std::string_view(expected));
    const bool serverRuns = std::string_view(expected) != "portaudio";
    EXPECT_EQ(program->start(), serverRuns ? "" : AudioDevices::kCantOpenWaveOut);
    if (serverRuns) {
        EXPECT_TRUE(program->waitForEvents(5, std::chrono::seconds(3))) << describe(*program);
    }
    program->stop();
}

}  // namespace
}  // namespace brimvale::live
