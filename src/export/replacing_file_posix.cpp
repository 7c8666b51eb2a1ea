#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "replacing_file.h"

namespace brimvale {
namespace {

constexpr int kCreateAttempts = 100;   // names taken by leftovers of a crash are skipped
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any new file

}  // namespace

bool ReplacingFile::formatTemporaryName(const char* name) noexcept {
    const std::size_t length = std::strlen(name);
    if (length == 0 || length >= target_.size()) return false;
    std::memcpy(target_.data(), name, length + 1);
    const char* slash = std::strrchr(target_.data(), '/');
    directoryLength_ = slash == nullptr ? 0 : std::size_t(slash - target_.data()) + 1;
    // ".VLF001.WAV.<pid>-<n>.part": hidden, beside the target, unique to this process.
    const int written = std::snprintf(
        temporary_.data(), temporary_.size(), "%.*s.%s.%ld-%u.part", int(directoryLength_),
        target_.data(), target_.data() + directoryLength_, long(::getpid()), attempt_++);
    return written > 0 && std::size_t(written) < temporary_.size();
}

bool ReplacingFile::create(const char* name) noexcept {
    discard();
    lastError_ = 0;
    for (int i = 0; i < kCreateAttempts; ++i) {
        if (!formatTemporaryName(name)) {
            lastError_ = ENAMETOOLONG;
            return false;
        }
        fd_ = ::open(temporary_.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd_ >= 0) {
            temporaryExists_ = true;
            return true;
        }
        lastError_ = errno;
        if (errno != EEXIST) return false;
    }
    return false;
}

bool ReplacingFile::write(const void* bytes, std::size_t count) noexcept {
    if (fd_ < 0) return false;
    const auto* next = static_cast<const unsigned char*>(bytes);
    // A regular file takes a write whole unless the disk is full, a size
    // limit is reached or a signal interrupts it; only the last is retried.
    while (count > 0) {
        const ssize_t done = ::write(fd_, next, count);
        if (done > 0) {
            next += done;
            count -= std::size_t(done);
        } else if (done < 0 && errno == EINTR) {
            continue;
        } else {
            lastError_ = done < 0 ? errno : ENOSPC;
            return false;
        }
    }
    return true;
}

bool ReplacingFile::commit() noexcept {
    if (fd_ < 0) return false;
    bool complete = !syncToDisk_ || ::fsync(fd_) == 0;
    if (!complete) lastError_ = errno;
    // A failed close can mean the data never reached the disk (delayed write
    // errors on network and some local file systems): the save has failed.
    if (::close(fd_) != 0 && complete) {
        lastError_ = errno;
        complete = false;
    }
    fd_ = -1;
    if (complete && ::rename(temporary_.data(), target_.data()) != 0) {
        lastError_ = errno;
        complete = false;
    }
    if (!complete) {
        discard();
        return false;
    }
    temporaryExists_ = false;
    // The file's bytes are on the disk already; this makes the rename durable
    // too. Best effort: the rename has happened, and after a crash the name
    // holds either the older file or the new one, each whole.
    if (syncToDisk_) syncDirectory();
    return true;
}

void ReplacingFile::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (temporaryExists_) ::unlink(temporary_.data());
    temporaryExists_ = false;
}

void ReplacingFile::syncDirectory() const noexcept {
    std::array<char, kPathCapacity> directory{};
    if (directoryLength_ == 0) {
        directory[0] = '.';
    } else {
        std::memcpy(directory.data(), target_.data(), directoryLength_);
    }
    const int fd = ::open(directory.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace brimvale
