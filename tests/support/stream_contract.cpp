/*
 * Runs one table of stream operations against a backend's playback and capture streams and checks
 * the answers with gtest. checkStreamContract wraps each stream in a Direction, walk applies the
 * rows to it in order, and checkGivenBack looks at the headers after close. The rows of a walk
 * share one Buffers object: header 0 goes from unprepared to queued, header 1 is queued behind it,
 * and header 2 takes the prepares that must be refused. The order of the rows is therefore part of
 * the test.
 */
#include "stream_contract.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace brimvale::test {
namespace {

// Three headers over whole blocks of their own, and what a row may do to them.
struct Buffers {
    std::array<std::array<Sample, kBlockSamples>, 3> blocks{};
    std::array<BufferHeader, 3> headers{};
    // The headers point into this object's own blocks, so a copied Buffers would still refer to
    // the original's samples; pass it by reference.
    Buffers() {
        for (std::size_t i = 0; i < headers.size(); ++i) {
            headers[i].data = blocks[i].data();
            headers[i].bufferLength = kBlockBytes;
        }
    }
};

// The operations both directions share, named alike.
struct Direction {
    std::function<StreamResult(BufferHeader&)> prepare;
    std::function<StreamResult(BufferHeader&)> unprepare;
    // Playback's write and capture's addBuffer both stand behind this, so one table serves both.
    std::function<StreamResult(BufferHeader&)> queue;
};

struct Row {
    const char* what;
    std::function<StreamResult(Direction&, Buffers&)> act;
    StreamResult expected;
    // Checked after the row: whether header 0 is marked prepared.
    int preparedAfter = -1;  // -1: not checked
};

// Rows run in order on one open stream; each starts from the state the one
// before left.
const std::vector<Row>& contractRows() {
    // Built once, on the first call, and shared by both walks, so a row must keep no state of its
    // own; what changes lives in Buffers and the stream.
    static const std::vector<Row> rows{
        {"prepare, no data",
         [](Direction& d, Buffers& b) {
             // The header is altered just for the call and restored after it, so the next row
             // meets one wrong value at a time.
             BufferHeader& h = b.headers[2];
             Sample* data = h.data;
             h.data = nullptr;
             const StreamResult r = d.prepare(h);
             h.data = data;
             return r;
         },
         StreamResult::InvalidParameter},
        {"prepare, length 0",
         [](Direction& d, Buffers& b) {
             BufferHeader& h = b.headers[2];
             h.bufferLength = 0;
             const StreamResult r = d.prepare(h);
             h.bufferLength = kBlockBytes;
             return r;
         },
         StreamResult::InvalidParameter},
        {"prepare, length not whole samples",
         [](Direction& d, Buffers& b) {
             BufferHeader& h = b.headers[2];
             // One byte short of a block cuts the last 16-bit sample in half.
             h.bufferLength = kBlockBytes - 1;
             const StreamResult r = d.prepare(h);
             h.bufferLength = kBlockBytes;
             return r;
         },
         StreamResult::InvalidParameter},
        {"unprepare, never prepared",
         [](Direction& d, Buffers& b) { return d.unprepare(b.headers[0]); }, StreamResult::Ok, 0},
        {"queue, not prepared", [](Direction& d, Buffers& b) { return d.queue(b.headers[0]); },
         StreamResult::NotPrepared, 0},
        {"prepare", [](Direction& d, Buffers& b) { return d.prepare(b.headers[0]); },
         StreamResult::Ok, 1},
        {"prepare again", [](Direction& d, Buffers& b) { return d.prepare(b.headers[0]); },
         StreamResult::Ok, 1},
        {"queue", [](Direction& d, Buffers& b) { return d.queue(b.headers[0]); }, StreamResult::Ok,
         1},
        {"queue again while queued", [](Direction& d, Buffers& b) { return d.queue(b.headers[0]); },
         StreamResult::StillQueued, 1},
        {"unprepare while queued",
         [](Direction& d, Buffers& b) { return d.unprepare(b.headers[0]); },
         StreamResult::StillQueued, 1},
        {"prepare while queued", [](Direction& d, Buffers& b) { return d.prepare(b.headers[0]); },
         StreamResult::StillQueued, 1},
        {"a second buffer behind it",
         [](Direction& d, Buffers& b) {
             const StreamResult r = d.prepare(b.headers[1]);
             // A failed prepare is returned as it is, so the row reports that result and not a
             // queue error that follows from it.
             return r != StreamResult::Ok ? r : d.queue(b.headers[1]);
         },
         StreamResult::Ok, 1},
    };
    return rows;
}

// direction is taken by value because the rows need an lvalue while the callers pass a temporary.
// EXPECT lets the walk go on after a wrong answer, though later rows then start from a state the
// table did not plan for.
void walk(Direction direction, Buffers& buffers) {
    for (const Row& row : contractRows()) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.act(direction, buffers), row.expected);
        if (row.preparedAfter >= 0) {
            EXPECT_EQ((buffers.headers[0].flags & kHeaderPrepared) != 0, row.preparedAfter == 1);
        }
    }
}

// After close every queued buffer is back, counts as done, and can be unprepared.
void checkGivenBack(Buffers& buffers) {
    // The table queues headers 0 and 1; header 2 is not queued, so it has no done state to check.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("buffer " + std::to_string(i) + " after close");
        BufferHeader& h = buffers.headers[std::size_t(i)];
        EXPECT_EQ(h.queueState.load(), kHeaderDone);
        h.flags &= ~kHeaderPrepared;  // the stream that prepared it is gone
    }
}

// instance carries the address of the caller's int counter, which must outlive the stream.
void countBlockDone(PlaybackStream*, StreamMessage message, std::uintptr_t instance, std::uintptr_t,
                    std::uintptr_t) {
    if (message == StreamMessage::BlockDone) ++*reinterpret_cast<int*>(instance);
}

}  // namespace

StreamFormat programStreamFormat() noexcept { return kProgramStreamFormat; }

void checkStreamContract(AudioBackend& backend) {
    // The sizes change along with the channel count (2 channels of 2 bytes make 4 bytes a frame),
    // so the format is consistent in itself and stereo is what gets refused.
    StreamFormat stereo = programStreamFormat();
    stereo.channels = 2;
    stereo.blockAlign = 4;
    stereo.averageBytesPerSecond = kSampleRate * 4;
    {
        SCOPED_TRACE("a format the program never asks for");
        PlaybackStream* playback = nullptr;
        CaptureStream* capture = nullptr;
        EXPECT_EQ(backend.openPlayback(&playback, stereo, nullptr, 0), StreamResult::BadFormat);
        EXPECT_EQ(playback, nullptr);
        EXPECT_EQ(backend.openCapture(&capture, stereo), StreamResult::BadFormat);
        EXPECT_EQ(capture, nullptr);
    }

    int blocksDone = 0;
    Buffers playbackBuffers;
    {
        SCOPED_TRACE("playback");
        PlaybackStream* playback = nullptr;
        ASSERT_EQ(backend.openPlayback(&playback, programStreamFormat(), &countBlockDone,
                                       reinterpret_cast<std::uintptr_t>(&blocksDone)),
                  StreamResult::Ok);
        // Pausing must come before the walk: a block played out would leave the queue, and the
        // rows that expect StillQueued would fail.
        ASSERT_EQ(playback->pause(), StreamResult::Ok);
        walk(Direction{[playback](BufferHeader& h) { return playback->prepareHeader(h); },
                       [playback](BufferHeader& h) { return playback->unprepareHeader(h); },
                       [playback](BufferHeader& h) { return playback->write(h); }},
             playbackBuffers);
        EXPECT_EQ(playback->close(), StreamResult::Ok);
        // Checked after close, so close too must give the two queued blocks back without a
        // BlockDone message.
        EXPECT_EQ(blocksDone, 0) << "a paused stream finished a buffer";
        checkGivenBack(playbackBuffers);
    }

    Buffers captureBuffers;
    {
        SCOPED_TRACE("capture");
        CaptureStream* capture = nullptr;
        ASSERT_EQ(backend.openCapture(&capture, programStreamFormat()), StreamResult::Ok);
        walk(Direction{[capture](BufferHeader& h) { return capture->prepareHeader(h); },
                       [capture](BufferHeader& h) { return capture->unprepareHeader(h); },
                       [capture](BufferHeader& h) { return capture->addBuffer(h); }},
             captureBuffers);
        EXPECT_EQ(capture->close(), StreamResult::Ok);
        checkGivenBack(captureBuffers);
    }
}

}  // namespace brimvale::test
