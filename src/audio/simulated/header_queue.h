#pragma once
// A FIFO of buffer headers linked through their own next field, so that
// queueing a capture buffer on the simulated device never allocates.

#include <vector>

#include "audio/stream_layer.h"

namespace brimvale {

struct HeaderQueue {
    BufferHeader* front = nullptr;
    BufferHeader* back = nullptr;

    void push(BufferHeader& header) noexcept {
        header.next = nullptr;
        if (back != nullptr) {
            back->next = &header;
        } else {
            front = &header;
        }
        back = &header;
    }

    BufferHeader* pop() noexcept {
        BufferHeader* header = front;
        if (header == nullptr) return nullptr;
        front = header->next;
        if (front == nullptr) back = nullptr;
        header->next = nullptr;
        return header;
    }

    // Front first; for checks, so it may allocate.
    std::vector<const BufferHeader*> list() const {
        std::vector<const BufferHeader*> headers;
        for (const BufferHeader* header = front; header != nullptr; header = header->next) {
            headers.push_back(header);
        }
        return headers;
    }
};

}  // namespace brimvale
