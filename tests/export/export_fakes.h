/*
 * The two fakes keep what the code under test hands them in public members, so a test reads
 * results back directly. The view appends status texts but overwrites the name and length texts,
 * while the file stores both the bytes and the source pointer of its writes. Creating a file
 * starts its contents over, and commit reports whatever result the test has chosen. The free
 * functions work on real files instead, in binary, so byte counts match exactly.
 */
#pragma once
// What the export's tests look through: a view that records every text it is
// shown, a save file that records every write, and a scratch working
// directory for saves to real files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/export_view.h"
#include "export/save_file.h"
#include "scratch_directory.h"

namespace brimvale::test {

class RecordingView final : public ExportView {
public:
    void setStatusText(std::string_view text) override { statuses.emplace_back(text); }
    void setFileNameText(std::string_view text) override { fileName = text; }
    void setLengthText(std::string_view text) override { length = text; }

    std::vector<std::string> statuses;
    std::string fileName;
    std::string length;
};

class RecordingFile final : public SaveFile {
public:
    struct Write {
        // The caller's own pointer, kept for comparing addresses; the contents are copied to
        // bytes.
        const void* data;
        std::size_t count;
    };

    bool create(const char* name) noexcept override {
        created.emplace_back(name);
        // created is left alone, so it still lists the names of earlier saves.
        bytes.clear();
        writes.clear();
        return true;
    }
    bool write(const void* data, std::size_t count) noexcept override {
        writes.push_back({data, count});
        const auto* first = static_cast<const char*>(data);
        bytes.insert(bytes.end(), first, first + count);
        return true;
    }
    bool commit() noexcept override { return commitSucceeds; }
    void discard() noexcept override { ++discards; }

    std::vector<std::string> created;
    std::vector<Write> writes;
    std::vector<char> bytes;
    bool commitSucceeds = true;
    int discards = 0;
};

inline std::vector<char> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    // Opening at the end makes tellg the file size.
    std::vector<char> bytes(std::size_t(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

inline void writeFile(const std::filesystem::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Every entry of the directory, by name.
inline std::vector<std::string> entries(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace brimvale::test
