#pragma once
// An output file that replaces its target only when complete: everything is
// written to a temporary file in the target's directory, which is renamed over
// the target on commit (atomic within one file system). Until then the target
// is untouched, and a file never committed is removed.

#include <string>

namespace brimvale {

class ReplacingOutputFile {
public:
    // Creates the temporary file; on failure isOpen() is false and error() says why.
    explicit ReplacingOutputFile(std::string targetPath);
    ~ReplacingOutputFile();
    ReplacingOutputFile(const ReplacingOutputFile&) = delete;
    ReplacingOutputFile& operator=(const ReplacingOutputFile&) = delete;

    bool isOpen() const noexcept { return fd_ >= 0; }
    int descriptor() const noexcept { return fd_; }
    const std::string& error() const noexcept { return error_; }
    const std::string& temporaryPath() const noexcept { return temporaryPath_; }

    // Flushes the data to disk, gives the file the permissions a newly created
    // file gets and renames it over the target. Returns false with error() set
    // when any step fails; the temporary file is then removed.
    bool commit();

private:
    void discard() noexcept;

    std::string targetPath_;
    std::string temporaryPath_;
    std::string error_;
    int fd_ = -1;
};

}  // namespace brimvale
