#pragma once
// The stream contract as a table of (state, operation -> result) rows, run
// against any backend: every backend gives the pump the same answers. The
// rows need no sound to flow: playback stays paused and capture unstarted, so
// queued buffers stay queued until close gives them back.

#include "audio/stream_layer.h"

namespace brimvale::test {

// Opens one playback and one capture stream on backend, walks the table on
// each with gtest expectations, and closes them. Both must open.
void checkStreamContract(AudioBackend& backend);

// The stream format the program opens with.
StreamFormat programStreamFormat() noexcept;

}  // namespace brimvale::test
