#pragma once
// Drives a real BlockPump event by event through stub streams, in
// straight-through mode, with every captured block stamped with the number of
// the event that processes it: event n writes a block whose every sample is
// stampOf(n). A torn block has mixed samples, a misplaced one the wrong stamp,
// a lost one is silence.

#include <memory>
#include <vector>

#include "audio/block_pump.h"
#include "dsp/signal_chain_parts.h"

namespace brimvale::test {

inline Sample stampOf(long long event) { return static_cast<Sample>(1 + event % 30000); }

// The event that wrote a block, from its stamp, given a later event `near`
// within the last 30000; -1 when the block is not one whole stamp.
inline long long eventOfBlock(const Sample* block, long long near) {
    for (int i = 1; i < kBlockSamples; ++i)
        if (block[i] != block[0]) return -1;
    if (block[0] < 1 || block[0] > 30000) return -1;
    return near - ((near - (block[0] - 1)) % 30000 + 30000) % 30000;
}

class StubPlayback final : public PlaybackStream {
public:
    StreamResult pause() noexcept override { return StreamResult::Ok; }
    StreamResult restart() noexcept override { return StreamResult::Ok; }
    StreamResult prepareHeader(BufferHeader&) noexcept override { return StreamResult::Ok; }
    StreamResult unprepareHeader(BufferHeader&) noexcept override { return StreamResult::Ok; }
    StreamResult write(BufferHeader& header) noexcept override {
        lastQueued = header.data;
        lastQueuedFirstSample = header.data[0];
        return StreamResult::Ok;
    }
    StreamResult close() noexcept override { return StreamResult::Ok; }

    const Sample* lastQueued = nullptr;
    Sample lastQueuedFirstSample = 0;
};

class StubCapture final : public CaptureStream {
public:
    StreamResult prepareHeader(BufferHeader&) noexcept override { return StreamResult::Ok; }
    StreamResult unprepareHeader(BufferHeader&) noexcept override { return StreamResult::Ok; }
    StreamResult addBuffer(BufferHeader&) noexcept override { return StreamResult::Ok; }
    StreamResult start() noexcept override { return StreamResult::Ok; }
    StreamResult stop() noexcept override { return StreamResult::Ok; }
    StreamResult close() noexcept override { return StreamResult::Ok; }
};

class PumpHarness : public SignalChainParts {
public:
    PumpHarness() {
        pump->clearBuffers();
        pump->attachStreams(&playback, &capture);
        pump->setStartIndices();
    }

    // Runs n events; each one's block carries its event number.
    void runEvents(long long n) {
        for (long long i = 0; i < n; ++i) {
            ++events;
            std::fill_n(pump->captureBuffer(pump->captureIndex()), kBlockSamples, stampOf(events));
            pump->handleBlockDone();
            if (playback.lastQueuedFirstSample != stampOf(events)) ++wrongBlocksPlayed;
        }
    }

    // Runs events until writeIndex is `index` and at least `filled` blocks are filled.
    void runUntil(int index, int filled) {
        while (pump->writeIndex() != index || pump->filledCount() < filled) runEvents(1);
    }

    const Sample* slot(int index) const { return pump->ring().slot(index); }

    std::unique_ptr<BlockPump> pump = std::make_unique<BlockPump>(chain);
    StubPlayback playback;
    StubCapture capture;
    long long events = 0;
    long long wrongBlocksPlayed = 0;  // a block queued that is not the one just processed
};

}  // namespace brimvale::test
