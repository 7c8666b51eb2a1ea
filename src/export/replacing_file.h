#pragma once
// A save file that replaces its name whole or not at all: the bytes go to a
// new file beside the target (same directory, so the final rename cannot
// cross file systems); only when every write, the flush to disk and the close
// succeeded is it renamed over the target. On any failure the new file is
// removed and an older file of that name stays as it was, so a full disk or a
// pulled card never leaves a truncated recording behind a name that held a
// whole one. The history export saves through it, and the file processor
// writes its output through it (libsndfile on descriptor()).
//
// The platform's part (how the file is made, synced and renamed) lives in
// replacing_file_<platform>.cpp.

#include <array>

#include "save_file.h"

namespace brimvale {

class ReplacingFile final : public SaveFile {
public:
    // syncToDisk: flush the file (and then the directory) to the device before
    // the save counts as done, so that a power cut right after "Done" cannot
    // lose the recording. Costs a few milliseconds per save on a local disk.
    explicit ReplacingFile(bool syncToDisk = true) noexcept : syncToDisk_(syncToDisk) {}
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile() { discard(); }

    bool create(const char* name) noexcept override;
    bool write(const void* bytes, std::size_t count) noexcept override;
    bool commit() noexcept override;
    void discard() noexcept override;

#ifndef _WIN32
    // While a file is being written: its descriptor, for writers that take one.
    int descriptor() const noexcept { return fd_; }
#endif
    // The file being written, or empty: for cleanup on interruption.
    const char* temporaryPath() const noexcept { return temporaryExists_ ? temporary_.data() : ""; }
    // The system's error number of the step that failed last, 0 if none did
    // (errno on POSIX systems, GetLastError on Windows).
    int lastError() const noexcept { return lastError_; }

private:
    static constexpr std::size_t kPathCapacity = 4096;

    bool formatTemporaryName(const char* name) noexcept;
    void syncDirectory() const noexcept;

    bool syncToDisk_;
#ifdef _WIN32
    void* file_ = nullptr;  // the temporary file's handle while it is open
#else
    int fd_ = -1;
#endif
    int lastError_ = 0;
    bool temporaryExists_ = false;
    unsigned attempt_ = 0;
    std::array<char, kPathCapacity> target_{};
    std::array<char, kPathCapacity> temporary_{};
    std::size_t directoryLength_ = 0;  // of target_, up to and including its last separator
};

}  // namespace brimvale
