#pragma once
// Where the bytes of one save go. A save creates, writes, and then either
// commits or discards; a file of the target name changes only on a commit
// that succeeds, and then it is replaced whole.

#include <cstddef>

namespace brimvale {

class SaveFile {
public:
    // Starts a new file that is to become `name`. False when it cannot be made.
    virtual bool create(const char* name) noexcept = 0;
    // Appends all count bytes. False when not all of them could be written.
    virtual bool write(const void* bytes, std::size_t count) noexcept = 0;
    // Makes the written file the file of that name. False when that failed;
    // then nothing of the name has changed and the new file is gone.
    virtual bool commit() noexcept = 0;
    // Drops the new file; the name is left untouched. Harmless when none was created.
    virtual void discard() noexcept = 0;

protected:
    ~SaveFile() = default;
};

}  // namespace brimvale
