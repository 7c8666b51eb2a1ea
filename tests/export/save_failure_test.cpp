// Saves that fail: the file cannot be made, or a write comes back short. Each
// shows "Writing file" then "File error", keeps the number and the name,
// leaves an older file of that name as it was and no partial file behind, and
// the next save, once the cause is gone, works.
//
// We may run as root, for whom permission bits do not stop a write. The
// read-only directory is therefore tried by an unprivileged child process
// when we are root; a read-only mount and a full small disk, which stop root
// too, are tried where this process may mount a file system.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "save_failure_fixture.h"

namespace brimvale {
namespace {

constexpr uid_t kNobody = 65534;

using SaveFailureTest = test::SaveFailureFixture;

TEST_F(SaveFailureTest, AFolderOfThatName) { expectAFolderOfThatNameStopsTheSave(); }

// The save runs in a child that cannot write the directory: this process
// itself when it is not root, otherwise a child that has become nobody.
TEST_F(SaveFailureTest, AReadOnlyWorkingDirectory) {
    putOlderFile(scratch.path());
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0555), 0);

    if (::geteuid() != 0) {
        history.save();
        ASSERT_EQ(::chmod(scratch.path().c_str(), 0700), 0);
        expectFailedAndNothingChanged(scratch.path());
        expectNextSaveWorks(scratch.path());
        return;
    }

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        bool ok = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        if (ok) {
            history.save();
            ok = view.statuses == kFailed && history.fileNumber() == 7 &&
                 history.fileNameText() == "VLF007.WAV";
        }
        const char verdict = ok ? 'y' : 'n';
        (void)!::write(report[1], &verdict, 1);
        ::_exit(0);
    }
    ::close(report[1]);
    char verdict = 0;
    EXPECT_EQ(::read(report[0], &verdict, 1), 1);
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(verdict, 'y') << "the save as nobody in a read-only directory must show File error "
                               "and keep number 7";

    ASSERT_EQ(::chmod(scratch.path().c_str(), 0700), 0);
    view.statuses = kFailed;  // what the child saw
    expectFailedAndNothingChanged(scratch.path());
    expectNextSaveWorks(scratch.path());
}

// A write that comes back short, as on a full disk: a file-size limit below
// the file's size, with SIGXFSZ ignored so that the write fails instead of
// the process ending.
TEST_F(SaveFailureTest, AShortWrite) {
    putOlderFile(scratch.path());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 100'000;  // the save needs 441,044 bytes
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    history.save();

    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, previousHandler);
    expectFailedAndNothingChanged(scratch.path());
    expectNextSaveWorks(scratch.path());
}

// File systems that stop root as well; they need the right to mount.
class SaveFailureOnMountTest : public SaveFailureTest {
protected:
    void TearDown() override {
        if (mounted_) ::umount2(mountPoint().c_str(), MNT_DETACH);
    }
    std::filesystem::path mountPoint() const { return scratch.path() / "disk"; }
    // False (and the test is skipped) where this process may not mount.
    bool mountSmallDisk(const char* size) {
        std::filesystem::create_directory(mountPoint());
        if (::mount("tmpfs", mountPoint().c_str(), "tmpfs", 0, size) != 0) return false;
        mounted_ = true;
        return true;
    }

    bool mounted_ = false;
};

TEST_F(SaveFailureOnMountTest, AReadOnlyMount) {
    if (!mountSmallDisk("size=1m")) GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
    putOlderFile(mountPoint());
    ASSERT_EQ(::mount(nullptr, mountPoint().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    std::filesystem::current_path(mountPoint());

    history.save();

    expectFailedAndNothingChanged(mountPoint());
    ASSERT_EQ(::mount(nullptr, mountPoint().c_str(), nullptr, MS_REMOUNT, "size=1m"), 0);
    expectNextSaveWorks(mountPoint());
    std::filesystem::current_path(scratch.path());
}

TEST_F(SaveFailureOnMountTest, AFullDisk) {
    if (!mountSmallDisk("size=256k")) GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
    putOlderFile(mountPoint());
    std::filesystem::current_path(mountPoint());

    history.save();  // 441,044 bytes do not fit

    expectFailedAndNothingChanged(mountPoint());
    std::filesystem::current_path(scratch.path());
}

}  // namespace
}  // namespace brimvale
