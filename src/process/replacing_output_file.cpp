/*
 * Writes a file under a temporary name beside its target and renames it over the target on commit,
 * so that the target is replaced in one step or not at all. When the constructor fails it leaves
 * the reason in error_, and commit then returns false. Without a successful commit the temporary
 * file is removed, at the latest by the destructor.
 */
#include "replacing_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "interrupt_cleanup.h"

namespace brimvale {
namespace {

std::string systemError() {
    return std::strerror(errno);
}

}  // namespace

ReplacingOutputFile::ReplacingOutputFile(std::string targetPath)
    : targetPath_(std::move(targetPath)) {
    const auto slash = targetPath_.rfind('/');
    // "a/b.wav" gives a and b.wav, "b.wav" gives . as its directory, and "/b.wav" keeps / rather
    // than an empty one.
    const std::string directory =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : targetPath_.substr(0, slash));
    const std::string name =
        slash == std::string::npos ? targetPath_ : targetPath_.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        error_ = "not a file name";
        return;
    }
    struct stat target {};
    if (::stat(targetPath_.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        error_ = "is a directory";
        return;
    }
    // Hidden, beside the target, so that the final rename stays on one file system.
    std::string pattern = directory + "/." + name + ".XXXXXX";
    // mkstemp fills in the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> writable(pattern.begin(), pattern.end());
    writable.push_back('\0');
    fd_ = ::mkstemp(writable.data());
    if (fd_ < 0) {
        error_ = systemError();
        return;
    }
    temporaryPath_ = writable.data();
    setInterruptCleanupPath(temporaryPath_.c_str());
}

ReplacingOutputFile::~ReplacingOutputFile() {
    discard();
}

void ReplacingOutputFile::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        setInterruptCleanupPath(nullptr);
    }
    temporaryPath_.clear();
}

bool ReplacingOutputFile::commit() {
    if (fd_ < 0) {
        if (error_.empty()) error_ = "not open";
        return false;
    }
    // mkstemp makes the file private (0600); give it what a plain create would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 the mode becomes 0644. The sync comes before the rename, so that the
    // target's name does not pass to data still unwritten.
    if (::fchmod(fd_, 0666 & ~mask) != 0 || ::fsync(fd_) != 0) {
        error_ = systemError();
        discard();
        return false;
    }
    const int fd = fd_;
    // Cleared before the close is judged, so that discard does not close the number again.
    fd_ = -1;
    if (::close(fd) != 0) {
        error_ = systemError();
        discard();
        return false;
    }
    if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
        error_ = systemError();
        discard();
        return false;
    }
    setInterruptCleanupPath(nullptr);
    temporaryPath_.clear();
    return true;
}

}  // namespace brimvale
