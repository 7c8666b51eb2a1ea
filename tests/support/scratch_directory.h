#pragma once
// Fresh folders for tests, removed with everything in them afterwards (write
// permission is given back first, for tests that take it away).

#include <filesystem>
#include <string>
#include <vector>

namespace brimvale::test {

class ScratchDirectory {
public:
    ScratchDirectory();
    virtual ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return root_; }
    // The path of a file inside.
    std::string file(const std::string& name) const { return (root_ / name).string(); }
    // File names inside, sorted.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path root_;
};

// A scratch folder that is the working directory while it lives, for code
// that writes where the program was started.
class ScratchWorkingDirectory : public ScratchDirectory {
public:
    ScratchWorkingDirectory();
    ~ScratchWorkingDirectory() override;

private:
    std::filesystem::path previous_;
};

}  // namespace brimvale::test
