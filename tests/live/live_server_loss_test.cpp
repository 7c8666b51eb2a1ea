// The audio server dies while the program streams: the program runs on, stop
// returns promptly and nothing crashes. The test starts a PulseAudio of its
// own (the one in the test's client environment; BRIMVALE_SERVER_SCRIPT and
// BRIMVALE_SERVER_DIR name its script and folder) and kills it.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "live_harness.h"

namespace brimvale::live {
namespace {

using namespace std::chrono_literals;

constexpr auto kStopBound = 1s;

int serverCommand(const char* command) {
    const std::string line = std::string(std::getenv("BRIMVALE_SERVER_SCRIPT")) + " " + command +
                             " " + std::getenv("BRIMVALE_SERVER_DIR");
    return std::system(line.c_str());
}

pid_t serverPid() {
    std::ifstream file(std::string(std::getenv("BRIMVALE_SERVER_DIR")) + "/pulseaudio.pid");
    pid_t pid = -1;
    file >> pid;
    return pid;
}

class LiveServerLoss : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(serverCommand("start"), 0); }
    void TearDown() override { serverCommand("stop"); }
};

TEST_F(LiveServerLoss, ProgramRunsOnAndStopReturnsPromptly) {
    auto program = std::make_unique<LiveProgram>();
    ASSERT_EQ(program->start(), "");
    ASSERT_TRUE(program->waitForEvents(10, 5s)) << describe(program->counters());

    const pid_t server = serverPid();
    ASSERT_GT(server, 0);
    ASSERT_EQ(kill(server, SIGKILL), 0);
    // Long enough for every stream to notice the broken connection.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(program->running());

    const auto before = Clock::now();
    program->stop();
    const auto took = Clock::now() - before;
    std::printf("stop took %.1f ms after the server died; %s\n", milliseconds(took),
                describe(program->counters()).c_str());
    EXPECT_LT(took, kStopBound) << "stop took " << milliseconds(took) << " ms";
    EXPECT_FALSE(program->running());
}

}  // namespace
}  // namespace brimvale::live
