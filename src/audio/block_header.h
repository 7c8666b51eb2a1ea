#pragma once
// Binding a block buffer to its header: done once, before the streams open.

#include <algorithm>

#include "stream_layer.h"

namespace brimvale {

// Zeroes the block and binds the header to it, clearing the fields the pump owns.
// The buffer length is set just before each hand-over, not here.
inline void bindBlockHeader(BufferHeader& header, Sample* block) noexcept {
    std::fill_n(block, kBlockSamples, Sample{0});
    header.data = block;
    header.bytesRecorded = 0;
    header.user = 0;
    header.flags = 0;
    header.loops = 0;
}

}  // namespace brimvale
