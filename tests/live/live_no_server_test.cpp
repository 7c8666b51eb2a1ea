// The live program on a machine whose audio server is not running: PortAudio
// finds no default device, start fails at its first step, stop is harmless,
// and none of PortAudio's probing reaches the terminal. The test's environment
// points ALSA's default device at a server that does not exist.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "live_harness.h"

namespace brimvale::live {
namespace {

// Sends standard error to a file while it lives.
class CapturedStderr {
public:
    explicit CapturedStderr(const std::string& path) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    ~CapturedStderr() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

private:
    int saved_;
};

// A machine with a sound card of its own has devices without any server.
bool hasSoundCard() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error)) {
        if (entry.path().filename().string().starts_with("pcm")) return true;
    }
    return false;
}

TEST(LiveWithoutServer, StartFailsAtThePlaybackOpenAndStopIsHarmless) {
    if (hasSoundCard()) GTEST_SKIP() << "this machine has a sound card of its own";
    ScratchDir scratch;
    const std::string chatter = scratch.file("stderr.txt");
    std::unique_ptr<LiveProgram> program;
    {
        const CapturedStderr captured(chatter);
        program = std::make_unique<LiveProgram>();
        EXPECT_EQ(program->start(), AudioDevices::kCantOpenWaveOut);
        program->stop();
        program->stop();
    }
    EXPECT_FALSE(program->devices().running());
    EXPECT_EQ(program->pump().filledCount(), 0);
    EXPECT_EQ(program->counters().eventsHandled.load(), 0u);
    EXPECT_EQ(std::filesystem::file_size(chatter), 0u)
        << "PortAudio's probing reached the terminal";
}

}  // namespace
}  // namespace brimvale::live
