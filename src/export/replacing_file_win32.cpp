// Windows: the temporary file is created beside the target, flushed with
// FlushFileBuffers and moved over the target with MoveFileExW, which replaces
// an existing file and, with MOVEFILE_WRITE_THROUGH, returns only once the
// move is on the disk. Names are UTF-8, as everywhere in the program.

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "replacing_file.h"

namespace brimvale {
namespace {

constexpr int kCreateAttempts = 100;  // names taken by leftovers of a crash are skipped
constexpr int kWidePathCapacity = 4096;

bool widen(const char* utf8, wchar_t (&wide)[kWidePathCapacity]) noexcept {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide, kWidePathCapacity) >
           0;
}

HANDLE handleOf(void* file) noexcept { return static_cast<HANDLE>(file); }

}  // namespace

bool ReplacingFile::formatTemporaryName(const char* name) noexcept {
    const std::size_t length = std::strlen(name);
    if (length == 0 || length >= target_.size()) return false;
    std::memcpy(target_.data(), name, length + 1);
    const char* slash = std::strrchr(target_.data(), '/');
    const char* backslash = std::strrchr(target_.data(), '\\');
    if (backslash != nullptr && (slash == nullptr || backslash > slash)) slash = backslash;
    directoryLength_ = slash == nullptr ? 0 : std::size_t(slash - target_.data()) + 1;
    // "VLF001.WAV.<pid>-<n>.part" beside the target, unique to this process;
    // marked hidden when created.
    const int written = std::snprintf(
        temporary_.data(), temporary_.size(), "%.*s%s.%lu-%u.part", int(directoryLength_),
        target_.data(), target_.data() + directoryLength_, GetCurrentProcessId(), attempt_++);
    return written > 0 && std::size_t(written) < temporary_.size();
}

bool ReplacingFile::create(const char* name) noexcept {
    discard();
    lastError_ = 0;
    for (int i = 0; i < kCreateAttempts; ++i) {
        wchar_t temporary[kWidePathCapacity];
        if (!formatTemporaryName(name) || !widen(temporary_.data(), temporary)) {
            lastError_ = ERROR_FILENAME_EXCED_RANGE;
            return false;
        }
        const HANDLE file = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            file_ = file;
            temporaryExists_ = true;
            return true;
        }
        const DWORD error = GetLastError();
        lastError_ = int(error);
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

bool ReplacingFile::write(const void* bytes, std::size_t count) noexcept {
    if (file_ == nullptr) return false;
    const auto* next = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        const DWORD chunk = count > 0x40000000u ? 0x40000000u : DWORD(count);
        DWORD done = 0;
        if (!WriteFile(handleOf(file_), next, chunk, &done, nullptr) || done == 0) {
            lastError_ = done == 0 ? ERROR_DISK_FULL : int(GetLastError());
            return false;
        }
        next += done;
        count -= done;
    }
    return true;
}

bool ReplacingFile::commit() noexcept {
    if (file_ == nullptr) return false;
    bool complete = !syncToDisk_ || FlushFileBuffers(handleOf(file_)) != 0;
    if (!complete) lastError_ = int(GetLastError());
    if (!CloseHandle(handleOf(file_)) && complete) {
        complete = false;
        lastError_ = int(GetLastError());
    }
    file_ = nullptr;
    if (complete) {
        wchar_t temporary[kWidePathCapacity];
        wchar_t target[kWidePathCapacity];
        // The moved file keeps its attributes: shown, like any saved file.
        complete = widen(temporary_.data(), temporary) && widen(target_.data(), target) &&
                   SetFileAttributesW(temporary, FILE_ATTRIBUTE_NORMAL) &&
                   MoveFileExW(
                       temporary, target,
                       MOVEFILE_REPLACE_EXISTING | (syncToDisk_ ? MOVEFILE_WRITE_THROUGH : 0)) != 0;
        if (!complete) lastError_ = int(GetLastError());
    }
    if (!complete) {
        discard();
        return false;
    }
    temporaryExists_ = false;
    return true;
}

void ReplacingFile::discard() noexcept {
    if (file_ != nullptr) CloseHandle(handleOf(file_));
    file_ = nullptr;
    if (temporaryExists_) {
        wchar_t temporary[kWidePathCapacity];
        if (widen(temporary_.data(), temporary)) DeleteFileW(temporary);
    }
    temporaryExists_ = false;
}

// MOVEFILE_WRITE_THROUGH already waits for the move to reach the disk.
void ReplacingFile::syncDirectory() const noexcept {}

}  // namespace brimvale
