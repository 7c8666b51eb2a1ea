/*
 * Creates a randomly named folder under the system's temporary directory and removes it on
 * destruction, and can also make it the working directory of the whole process for that time.
 */
#include "scratch_directory.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

namespace brimvale::test {

ScratchDirectory::ScratchDirectory() {
    // A name of our own: create_directory fails on one that exists, so a
    // folder is never shared (mkdtemp's guarantee, on every platform).
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // A taken name makes create_directory return false and the loop draws again; other errors
    // throw at once.
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
        const auto candidate = base / ("brimvale-test-" + std::to_string(random() % 1'000'000'000));
        if (std::filesystem::create_directory(candidate)) root_ = candidate;
    }
    if (root_.empty()) throw std::runtime_error("no scratch directory could be made");
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    // The error_code overloads keep the destructor from throwing, and the owner needs these rights
    // back before remove_all can empty the folder.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
}

std::vector<std::string> ScratchDirectory::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

ScratchWorkingDirectory::ScratchWorkingDirectory() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path());
}

// This runs before the base destructor, so the process has left the folder by the time it is
// removed.
ScratchWorkingDirectory::~ScratchWorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

}  // namespace brimvale::test
