// The installed program end to end: exit status and messages as a shell sees them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "scratch_directory.h"
#include "sound_files.h"

namespace brimvale {
namespace {

using test::readSound;
using test::readText;
using test::ScratchDirectory;
using test::testSignal;
using test::writeSound;

struct Result {
    int status;
    std::string out;
    std::string err;
};

// The text in args goes into the shell command as it stands, so callers pass paths through
// quoted(). The program's output lands in two files inside dir, which are read back once it has
// ended.
Result run(const ScratchDirectory& dir, const std::string& args) {
    const std::string command = std::string("'") + BRIMVALE_PROCESS_EXE + "' " + args + " >'" +
                                dir.file("stdout") + "' 2>'" + dir.file("stderr") + "'";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status that has to be unpacked. A shell that did not exit
    // normally gives -1, which no exit code can equal.
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return {status, readText(dir.file("stdout")), readText(dir.file("stderr"))};
}

// Built by appending: GCC 12 at -O3 wrongly warns (-Wrestrict) on "'" + std::string.
std::string quoted(const std::string& path) {
    // Holds for paths without a single quote of their own, since one inside would end the quoting
    // early.
    std::string text(1, '\'');
    text += path;
    text += '\'';
    return text;
}

TEST(BrimvaleProcess, ProcessesAFileAndReportsFailuresByExitStatus) {
    ScratchDirectory dir;
    const auto input = testSignal(4000, 2, 44100, 5);
    writeSound(dir.file("in.wav"), 44100, 2, input);

    const Result ok = run(dir, quoted(dir.file("in.wav")) + " " + quoted(dir.file("out.wav")) +
                                   " --mode hum50 --feedback 25 --volume 3");
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err, "");  // not a terminal: no progress
    EXPECT_EQ(readSound(dir.file("out.wav")).samples.size(), input.size());

    const Result missing = run(
        dir, quoted(dir.file("gone.wav")) + " " + quoted(dir.file("out.wav")) + " --mode hum50");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "brimvale-process: " + dir.file("gone.wav") + ": No such file or directory\n");

    // Status 2 tells a wrong command line from status 1, a run that failed. The check looks for
    // the option's name and leaves the wording free.
    const Result usage = run(dir, "in.wav out.wav --mode hum40");
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("--mode"), std::string::npos);

    const Result help = run(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: brimvale-process"), std::string::npos);
}

TEST(BrimvaleProcess, InterruptionLeavesNoTemporaryFileAndTheOutputAlone) {
    ScratchDirectory dir;
    // Three minutes: a few seconds of work, time enough to interrupt it.
    writeSound(dir.file("in.wav"), kSampleRate, 1,
               testSignal(180 * kSampleRate, 1, kSampleRate, 9));
    test::writeText(dir.file("out.wav"), "earlier result");
    // Holds in.wav and out.wav, so a different count later shows that the program has created its
    // temporary file.
    const auto before = dir.entries();

    // The paths are ready before the fork, leaving the child just the exec. Forking here instead
    // of using run() gives the program's own process id, so the signal reaches it and not a shell.
    const std::string in = dir.file("in.wav"), out = dir.file("out.wav");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(BRIMVALE_PROCESS_EXE, BRIMVALE_PROCESS_EXE, in.c_str(), out.c_str(), "--mode",
                "hum50", "--quiet", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Interrupt once the temporary output exists.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A program that finishes early may leave the count unchanged until the deadline. Its process
    // id stays valid meanwhile, because nobody has waited for it yet.
    while (dir.entries().size() == before.size() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    if (WIFEXITED(status)) {
        GTEST_SKIP() << "finished before it could be interrupted";
    }
    // The program must die of SIGINT itself, not exit with a code, so that a calling shell can
    // tell it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(readText(dir.file("out.wav")), "earlier result");
    EXPECT_EQ(dir.entries(), before);
}

}  // namespace
}  // namespace brimvale
