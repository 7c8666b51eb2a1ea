#pragma once
// Buffers a playback stream has handed to its device but that have not yet
// finished: each finishes, in order, once the stream's clock passes the
// position it is due at, and goes to the block-done relay then. Owned by the
// stream's audio thread; fixed storage.

#include <algorithm>
#include <array>
#include <cstdint>

#include "audio/block_done_relay.h"
#include "audio/buffer_header_rules.h"

namespace brimvale {

class PlayedList {
public:
    struct Played {
        BufferHeader* header;
        std::int64_t dueAt;          // on the stream's own clock
        std::int64_t samplesPlayed;  // since restart, up to its end
    };

    static constexpr std::size_t kCapacity = 16;

    bool empty() const noexcept { return count_ == 0; }
    std::size_t size() const noexcept { return count_; }
    const Played& operator[](std::size_t i) const noexcept { return list_[i]; }

    // When full (only with buffers far shorter than the device's delay) the
    // oldest finishes now.
    void add(const Played& played, BlockDoneRelay& relay) noexcept {
        if (count_ == kCapacity) finishFirst(1, relay);
        list_[count_++] = played;
    }

    // Posts every buffer due by now, oldest first.
    void finishDue(std::int64_t now, BlockDoneRelay& relay) noexcept {
        std::size_t due = 0;
        while (due < count_ && list_[due].dueAt <= now) ++due;
        finishFirst(due, relay);
    }

    // Forgets them without finishing them (the caller keeps them elsewhere).
    void clear() noexcept { count_ = 0; }

    // Closing: every buffer counts as done without a notification.
    void giveBackAll() noexcept {
        for (std::size_t i = 0; i < count_; ++i) header_rules::giveBack(*list_[i].header);
        count_ = 0;
    }

private:
    void finishFirst(std::size_t due, BlockDoneRelay& relay) noexcept {
        for (std::size_t i = 0; i < due; ++i) relay.post(*list_[i].header, list_[i].samplesPlayed);
        std::copy(list_.begin() + std::ptrdiff_t(due), list_.begin() + std::ptrdiff_t(count_),
                  list_.begin());
        count_ -= due;
    }

    std::array<Played, kCapacity> list_{};
    std::size_t count_ = 0;
};

}  // namespace brimvale
