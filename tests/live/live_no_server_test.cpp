// The live program on a machine whose audio server is not running: PortAudio
// finds no default device, start fails at its first step, stop is harmless,
// and none of PortAudio's probing reaches the terminal. The test's environment
// points ALSA's default device at a server that does not exist.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    EXPECT_FALSE(program->running());
    EXPECT_EQ(program->pump().filledCount(), 0);
    EXPECT_EQ(program->counters().eventsHandled.load(), 0u);
    EXPECT_EQ(std::filesystem::file_size(chatter), 0u)
        << "PortAudio's probing reached the terminal";
}

// The native paths where no server answers: the backend says so at once, and
// start fails at its first step with the same text as on PortAudio's path.
TEST(LiveWithoutServer, TheNativePathsFailTheSameWayWithoutWaiting) {
    for (const AudioPathChoice path : {AudioPathChoice::Pulse, AudioPathChoice::Pipewire}) {
        SCOPED_TRACE(path == AudioPathChoice::Pulse ? "pulse" : "pipewire");
        const auto before = Clock::now();
        auto program = std::make_unique<LiveProgram>(path);
        const double madeMs = milliseconds(Clock::now() - before);
        const PulseBackend* pulse = program->pulse();
        const PipewireBackend* pipewire = program->pipewire();
        ASSERT_TRUE(pulse != nullptr || pipewire != nullptr) << "not the path forced";
        EXPECT_FALSE(pulse != nullptr ? pulse->answered() : pipewire->answered());
        EXPECT_LT(madeMs, 1000.0) << "a refused connection is known at once";
        EXPECT_EQ(program->start(), AudioDevices::kCantOpenWaveOut);
        program->stop();
        EXPECT_FALSE(program->running());
        EXPECT_EQ(program->health(), StreamHealth::Flowing) << "nothing was lost";
    }
}

// A server that takes the connection but never answers counts as none once
// the backend's timeout has passed: the program starts without sound rather
// than hanging.
TEST(LiveWithoutServer, AServerThatNeverAnswersCountsAsNoneAfterTheTimeout) {
    ScratchDir scratch;
    const std::string path = scratch.file("mute");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    const std::string saved =
        std::getenv("PULSE_SERVER") != nullptr ? std::getenv("PULSE_SERVER") : "";
    setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);

    constexpr auto kTimeout = std::chrono::milliseconds(400);
    const auto before = Clock::now();
    PulseBackend backend(kTimeout);
    const double tookMs = milliseconds(Clock::now() - before);
    EXPECT_FALSE(backend.answered());
    EXPECT_GE(tookMs, 0.9 * milliseconds(kTimeout));
    EXPECT_LT(tookMs, milliseconds(kTimeout) + 1000.0);
    PlaybackStream* stream = nullptr;
    EXPECT_EQ(backend.openPlayback(
                  &stream, StreamFormat{kFormatPcm, 1, kSampleRate, kSampleRate * 2, 2, 16, 0},
                  nullptr, 0),
              StreamResult::DeviceError);
    EXPECT_EQ(stream, nullptr);

    setenv("PULSE_SERVER", saved.c_str(), 1);
    close(listener);
}

}  // namespace
}  // namespace brimvale::live
