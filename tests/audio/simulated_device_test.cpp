// The simulated device keeps the stream layer's promises: header rules and
// their results, queue order, pause, close, events on a thread of their own,
// capture from the source, injected failures and a held pump.

#include "audio/simulated/simulated_device.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace brimvale {
namespace {

using Op = SimulatedDevice::Operation;

// The rate in bytes follows from the others: 22050 samples a second times 2 bytes is 44100.
constexpr StreamFormat kStreamFormat{
    kFormatPcm, 1, kSampleRate, kSampleRate* kBytesPerSample, kBytesPerSample, 16, 0};

// What the playback callback saw.
struct Listener {
    // Guards the three vectors, which the event thread appends to while the test thread reads
    // them.
    std::mutex mutex;
    std::vector<StreamMessage> messages;
    std::vector<std::uintptr_t> finished;
    std::vector<std::thread::id> threads;

    // The stream takes a plain function pointer, so the Listener travels as the integer instance
    // value and is cast back here. For BlockDone, param1 holds the address of the finished header,
    // which Buffer::address() gives in the same form.
    static void callback(PlaybackStream*, StreamMessage message, std::uintptr_t instance,
                         std::uintptr_t param1, std::uintptr_t) {
        auto& self = *reinterpret_cast<Listener*>(instance);
        std::lock_guard lock(self.mutex);
        self.messages.push_back(message);
        if (message == StreamMessage::BlockDone) {
            self.finished.push_back(param1);
            self.threads.push_back(std::this_thread::get_id());
        }
    }
    // Returns a copy made under the lock, so the caller can compare it while further events
    // arrive.
    std::vector<std::uintptr_t> finishedSoFar() {
        std::lock_guard lock(mutex);
        return finished;
    }
};

struct Buffer {
    std::array<Sample, kBlockSamples> samples{};
    BufferHeader header;
    // The header points into this object's own array, so a Buffer must stay where it was built,
    // and outlive its time in the queue.
    explicit Buffer(Sample fill = 0) {
        samples.fill(fill);
        header.data = samples.data();
        header.bufferLength = kBlockBytes;
    }
    std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(&header); }
};

// advance() waits for each event's callback; the relay counts the event just
// after its callback returns, on the event thread, so the count may trail the
// last callback by a moment. Waits (up to 10 s) for it to reach `expected`.
std::uint64_t eventsHandledOnceSettled(const LiveStreamCounters& counters, std::uint64_t expected) {
    // On a timeout the short count is returned, so the caller's expectation fails with a number
    // instead of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (counters.eventsHandled.load() < expected &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    return counters.eventsHandled.load();
}

class SimulatedDeviceTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves this helper but not the test that called it; the same holds for the
    // other helpers below.
    void openPlayback() {
        ASSERT_EQ(device.openPlayback(&playback, kStreamFormat, &Listener::callback,
                                      reinterpret_cast<std::uintptr_t>(&listener)),
                  StreamResult::Ok);
    }
    void openCapture() { ASSERT_EQ(device.openCapture(&capture, kStreamFormat), StreamResult::Ok); }
    // The order matters: a write of an unprepared header is refused with NotPrepared.
    void queuePlayback(Buffer& buffer) {
        ASSERT_EQ(playback->prepareHeader(buffer.header), StreamResult::Ok);
        ASSERT_EQ(playback->write(buffer.header), StreamResult::Ok);
    }
    void queueCapture(Buffer& buffer) {
        ASSERT_EQ(capture->prepareHeader(buffer.header), StreamResult::Ok);
        ASSERT_EQ(capture->addBuffer(buffer.header), StreamResult::Ok);
    }

    // Declared before the device and therefore destroyed after it, so a callback made while the
    // device shuts down still finds a live Listener.
    Listener listener;
    SimulatedDevice device;
    PlaybackStream* playback = nullptr;
    CaptureStream* capture = nullptr;
};

TEST_F(SimulatedDeviceTest, OpensOnlyTheStreamFormatAndOneStreamOfEachDirection) {
    // Each format breaks the rule in its own way: two channels, a 44100 rate, 8-bit samples, and a
    // format tag other than PCM.
    for (StreamFormat wrong : {StreamFormat{kFormatPcm, 2, kSampleRate, 88200, 4, 16, 0},
                               StreamFormat{kFormatPcm, 1, 44100, 88200, 2, 16, 0},
                               StreamFormat{kFormatPcm, 1, kSampleRate, 22050, 1, 8, 0},
                               StreamFormat{3, 1, kSampleRate, 44100, 2, 16, 0}}) {
        PlaybackStream* p = nullptr;
        EXPECT_EQ(device.openPlayback(&p, wrong, nullptr, 0), StreamResult::BadFormat);
        EXPECT_EQ(p, nullptr);
        CaptureStream* c = nullptr;
        EXPECT_EQ(device.openCapture(&c, wrong), StreamResult::BadFormat);
    }
    openPlayback();
    openCapture();
    // The format is right this time, so the refusal comes from the direction being taken, and the
    // result is DeviceError instead of BadFormat.
    PlaybackStream* second = nullptr;
    EXPECT_EQ(device.openPlayback(&second, kStreamFormat, nullptr, 0), StreamResult::DeviceError);
    CaptureStream* secondCapture = nullptr;
    EXPECT_EQ(device.openCapture(&secondCapture, kStreamFormat), StreamResult::DeviceError);
    // One notification after all these calls: neither the refused opens nor the successful capture
    // open adds to the count.
    EXPECT_EQ(device.openedNotifications(), 1);
}

TEST_F(SimulatedDeviceTest, HeaderRulesGiveTheDocumentedResults) {
    openPlayback();
    openCapture();
    Buffer a, b;
    // Unprepare of a header never prepared: no effect, success.
    EXPECT_EQ(playback->unprepareHeader(a.header), StreamResult::Ok);
    EXPECT_EQ(playback->write(a.header), StreamResult::NotPrepared);
    EXPECT_EQ(capture->addBuffer(b.header), StreamResult::NotPrepared);
    EXPECT_EQ(playback->prepareHeader(a.header), StreamResult::Ok);
    EXPECT_NE(a.header.flags & kHeaderPrepared, 0u);
    EXPECT_EQ(playback->write(a.header), StreamResult::Ok);
    // While the header is in the queue, a second write, an unprepare and a prepare are all refused
    // with the same result.
    EXPECT_EQ(playback->write(a.header), StreamResult::StillQueued);
    EXPECT_EQ(playback->unprepareHeader(a.header), StreamResult::StillQueued);
    EXPECT_EQ(playback->prepareHeader(a.header), StreamResult::StillQueued);

    // This header was given neither data nor a length, which prepareHeader() refuses before
    // anything is queued.
    BufferHeader empty;
    EXPECT_EQ(playback->prepareHeader(empty), StreamResult::InvalidParameter);

    device.advance(1);  // a plays and is done: it stays prepared
    EXPECT_EQ(a.header.queueState.load(), kHeaderDone);
    EXPECT_NE(a.header.flags & kHeaderPrepared, 0u);
    EXPECT_EQ(playback->unprepareHeader(a.header), StreamResult::Ok);
    EXPECT_EQ(a.header.flags & kHeaderPrepared, 0u);
}

TEST_F(SimulatedDeviceTest, PlaysQueuedBuffersInOrderWithOneEventEachOnAnotherThread) {
    openPlayback();
    // Each buffer has its own fill value, so the recorded samples show which one was played where.
    Buffer first(1), second(2), third(3);
    queuePlayback(first);
    queuePlayback(second);
    queuePlayback(third);
    // One tick more than there are buffers, to show what an empty queue plays.
    device.advance(4);

    EXPECT_EQ(listener.finishedSoFar(),
              (std::vector<std::uintptr_t>{first.address(), second.address(), third.address()}));
    // The vector is read without the mutex because advance() has already waited for the callbacks
    // that write to it.
    for (std::thread::id id : listener.threads) EXPECT_NE(id, std::this_thread::get_id());

    const auto blocks = device.playedBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].header, &first.header);
    EXPECT_EQ(blocks[2].header, &third.header);
    EXPECT_EQ(blocks[3].header, nullptr);  // nothing queued: silence
    // Ticks run on without a hole, so the silent fourth block lies three ticks after the first.
    EXPECT_EQ(blocks[3].tick, blocks[0].tick + 3);
    const auto samples = device.playedSamples();
    ASSERT_EQ(samples.size(), 4u * kBlockSamples);
    EXPECT_EQ(samples[0], 1);
    // The last sample of the third block, which still carries the third buffer's value. The sample
    // after it opens the silent block, which goes into the sink as zeros.
    EXPECT_EQ(samples[2 * kBlockSamples + kBlockSamples - 1], 3);
    EXPECT_EQ(samples[3 * kBlockSamples], 0);
}

TEST_F(SimulatedDeviceTest, PauseHoldsPlaybackUntilRestart) {
    openPlayback();
    ASSERT_EQ(playback->pause(), StreamResult::Ok);
    Buffer buffer(7);
    queuePlayback(buffer);
    // Time passes during the pause: these three ticks are recorded as silent blocks, and the
    // buffer keeps its place in the queue.
    device.advance(3);
    EXPECT_TRUE(listener.finishedSoFar().empty());
    EXPECT_EQ(device.playbackQueue(), std::vector<const BufferHeader*>{&buffer.header});

    ASSERT_EQ(playback->restart(), StreamResult::Ok);
    device.advance(1);
    EXPECT_EQ(listener.finishedSoFar(), std::vector<std::uintptr_t>{buffer.address()});
    const auto blocks = device.playedBlocks();
    // Three paused ticks and one after the restart make four blocks, so the buffer turns up at
    // index 3.
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[2].header, nullptr);
    EXPECT_EQ(blocks[3].header, &buffer.header);
}

// Playback runs on the queue and relay the live streams share: as many
// buffers queued as a live stream takes, a gap counted once when the pump
// falls behind but not for a pause, and each finished buffer counted on its way.
TEST_F(SimulatedDeviceTest, PlaysThroughTheLiveStreamsQueueAndRelay) {
    openPlayback();
    std::vector<Buffer> buffers(17);
    // Queues 16 of the 17 buffers, which fills the queue. The last is prepared separately below,
    // so its write can fail for lack of room and for no other reason.
    for (std::size_t i = 0; i + 1 < buffers.size(); ++i) queuePlayback(buffers[i]);
    ASSERT_EQ(playback->prepareHeader(buffers.back().header), StreamResult::Ok);
    EXPECT_EQ(playback->write(buffers.back().header), StreamResult::NoMemory);
    // A refused write must not mark the header as queued, since no event will ever hand it back.
    EXPECT_NE(buffers.back().header.queueState.load(), kHeaderInQueue);

    // Sixteen ticks play the buffers and two find the queue empty. Those two are one unbroken gap,
    // so the gap counter goes to 1, not 2.
    device.advance(18);
    const LiveStreamCounters& counters = device.playbackCounters();
    EXPECT_EQ(counters.blocksPlayed.load(), 16u);
    // The event count alone needs settling, as it is raised after the callback that advance()
    // waits for.
    EXPECT_EQ(eventsHandledOnceSettled(counters, 16), 16u);
    EXPECT_EQ(counters.samplesPlayed.load(), 16 * kBlockSamples);
    EXPECT_EQ(counters.playbackGaps.load(), 1u);

    // This block ends the gap, so a new one could be counted. The two ticks that follow are empty
    // too, but they fall in a pause and leave the counter at 1.
    Buffer more;
    queuePlayback(more);
    device.advance(1);
    ASSERT_EQ(playback->pause(), StreamResult::Ok);
    device.advance(2);
    EXPECT_EQ(counters.playbackGaps.load(), 1u);
}

TEST_F(SimulatedDeviceTest, CloseGivesQueuedBuffersBackWithoutEventsAndEndsTheStream) {
    openPlayback();
    Buffer played(1), queued(2);
    queuePlayback(played);
    queuePlayback(queued);
    // Plays the first buffer and leaves the second in the queue for close() to deal with.
    device.advance(1);
    ASSERT_EQ(playback->close(), StreamResult::Ok);

    EXPECT_EQ(listener.finishedSoFar(), std::vector<std::uintptr_t>{played.address()});
    // The header is marked done although no BlockDone was sent for it, so the owner can tell from
    // the state that the buffer is free again.
    EXPECT_EQ(queued.header.queueState.load(), kHeaderDone);
    EXPECT_TRUE(device.playbackQueue().empty());
    EXPECT_FALSE(device.playbackOpen());
    EXPECT_EQ(device.closedNotifications(), 1);
    {
        std::lock_guard lock(listener.mutex);
        // Closed comes last, with no BlockDone between it and the one for the played buffer.
        EXPECT_EQ(listener.messages,
                  (std::vector<StreamMessage>{StreamMessage::Opened, StreamMessage::BlockDone,
                                              StreamMessage::Closed}));
    }
    device.advance(2);  // a closed stream plays nothing and reports nothing
    EXPECT_EQ(listener.finishedSoFar().size(), 1u);
    EXPECT_EQ(device.playedBlocks().size(), 1u);
    // The stream may be opened again afterwards.
    openPlayback();
}

TEST_F(SimulatedDeviceTest, CloseWaitsForTheRunningEventAndNoneFollows) {
    std::atomic<bool> inEvent{false};
    std::atomic<bool> letGo{false};
    std::atomic<int> events{0};
    // A lambda that captures cannot become a plain function pointer, so the three flags reach the
    // callback through the instance value.
    struct Context {
        std::atomic<bool>* inEvent;
        std::atomic<bool>* letGo;
        std::atomic<int>* events;
    } context{&inEvent, &letGo, &events};
    auto slowCallback = [](PlaybackStream*, StreamMessage message, std::uintptr_t instance,
                           std::uintptr_t, std::uintptr_t) {
        // Opened and Closed arrive through the same callback. Without this return the opening
        // notification would also wait for letGo.
        if (message != StreamMessage::BlockDone) return;
        auto& c = *reinterpret_cast<Context*>(instance);
        // Tells the test that an event is running, then keeps it running until the test allows it
        // to end. The count is raised last, so it covers completed events.
        c.inEvent->store(true);
        while (!c.letGo->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        c.events->fetch_add(1);
    };
    ASSERT_EQ(device.openPlayback(&playback, kStreamFormat, slowCallback,
                                  reinterpret_cast<std::uintptr_t>(&context)),
              StreamResult::Ok);
    Buffer a, b, c;
    queuePlayback(a);
    queuePlayback(b);
    queuePlayback(c);
    device.holdPump();
    device.advance(2);  // two events posted, held
    // releasePump() waits for the held events to be delivered, and the first of them blocks in the
    // callback, so the release needs a thread of its own.
    std::thread releaser([&] { device.releasePump(); });
    while (!inEvent.load()) std::this_thread::yield();

    std::atomic<bool> closed{false};
    // close() is expected to block as well, which is why it also runs on its own thread while the
    // test watches the flag.
    std::thread closer([&] {
        playback->close();
        closed.store(true);
    });
    // Gives a close() that does not wait the time to return. A slow machine can hide such a return
    // here, but cannot make a correct close() fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(closed.load()) << "close returned while an event was running";
    // Must come before the joins: close() waits for the callback, and the callback waits for this
    // flag.
    letGo.store(true);
    closer.join();
    releaser.join();
    EXPECT_EQ(events.load(), 1) << "the second, queued event must be dropped by the close";
    // The third buffer never played; the close handed it back as done.
    EXPECT_EQ(c.header.queueState.load(), kHeaderDone);
}

TEST_F(SimulatedDeviceTest, CaptureFillsQueuedBuffersFromTheSourceAndDropsInputWithoutOne) {
    openCapture();
    // Up to 30000 each sample equals its own index, so the first sample of a buffer tells how far
    // the source had advanced.
    device.setCaptureSource([](std::uint64_t index) { return Sample(index % 30000); });
    Buffer first, second;
    queueCapture(first);
    device.advance(1);  // not started: nothing captured, time does not count
    EXPECT_EQ(first.header.queueState.load(), kHeaderInQueue);

    ASSERT_EQ(capture->start(), StreamResult::Ok);
    device.advance(1);
    EXPECT_EQ(first.header.queueState.load(), kHeaderDone);
    EXPECT_EQ(first.samples[0], 0);
    EXPECT_EQ(first.samples[kBlockSamples - 1], kBlockSamples - 1);

    device.advance(1);  // nothing queued: this block of input is lost
    EXPECT_EQ(device.droppedCaptureTicks(), 1u);
    queueCapture(second);
    device.advance(1);
    // The source index went on through the lost block: block 0 filled the first buffer, block 1
    // was dropped, and this buffer begins with block 2.
    EXPECT_EQ(second.samples[0], 2 * kBlockSamples);

    // After a stop the queued buffer stays in the queue, untouched by the clock, until close()
    // gives it back.
    ASSERT_EQ(capture->stop(), StreamResult::Ok);
    Buffer third;
    queueCapture(third);
    device.advance(1);
    EXPECT_EQ(third.header.queueState.load(), kHeaderInQueue);
    ASSERT_EQ(capture->close(), StreamResult::Ok);
    EXPECT_EQ(third.header.queueState.load(), kHeaderDone);
    EXPECT_EQ(capture->start(), StreamResult::InvalidHandle);
}

TEST_F(SimulatedDeviceTest, ACaptureVectorPlaysOnceThenSilence) {
    openCapture();
    device.setCaptureSamples({5, 6, 7});
    // The fill of 9 shows that the zero found at index 3 was written by the device and not left
    // over.
    Buffer buffer(9);
    queueCapture(buffer);
    capture->start();
    device.advance(1);
    EXPECT_EQ(buffer.samples[0], 5);
    EXPECT_EQ(buffer.samples[2], 7);
    EXPECT_EQ(buffer.samples[3], 0);
}

TEST_F(SimulatedDeviceTest, AnInjectedFailureHitsTheChosenCallOnceAndDoesNothingElse) {
    openPlayback();
    Buffer a, b, c;
    // The last argument is the number of calls to let through first: with 1, the prepare of a
    // succeeds, that of b fails, and that of c succeeds again.
    device.failNext(Op::PreparePlaybackHeader, StreamResult::NoMemory, 1);
    EXPECT_EQ(playback->prepareHeader(a.header), StreamResult::Ok);
    EXPECT_EQ(playback->prepareHeader(b.header), StreamResult::NoMemory);
    EXPECT_EQ(b.header.flags & kHeaderPrepared, 0u);
    EXPECT_EQ(playback->prepareHeader(c.header), StreamResult::Ok);

    // Without a count the very next call is hit. The output pointer stays null and the direction
    // stays free, so the open that follows succeeds.
    device.failNext(Op::OpenCapture, StreamResult::NoDevice);
    EXPECT_EQ(device.openCapture(&capture, kStreamFormat), StreamResult::NoDevice);
    EXPECT_EQ(capture, nullptr);
    EXPECT_FALSE(device.captureOpen());
    openCapture();

    const auto log = device.log();
    ASSERT_GE(log.size(), 4u);
    // The log holds failed calls as well, in call order: entry 0 is the open, 1 to 3 are the
    // prepares of a, b and c, and 4 is the failed capture open. Opens have no header, hence the
    // null.
    EXPECT_EQ(log[0], (SimulatedDevice::LoggedCall{Op::OpenPlayback, nullptr, StreamResult::Ok}));
    EXPECT_EQ(log[2], (SimulatedDevice::LoggedCall{Op::PreparePlaybackHeader, &b.header,
                                                   StreamResult::NoMemory}));
    EXPECT_EQ(log[4],
              (SimulatedDevice::LoggedCall{Op::OpenCapture, nullptr, StreamResult::NoDevice}));
}

TEST_F(SimulatedDeviceTest, AHeldPumpGetsItsEventsLateAndInOrder) {
    openPlayback();
    Buffer a, b, c;
    queuePlayback(a);
    queuePlayback(b);
    queuePlayback(c);
    device.holdPump();
    // With the pump held, advance() returns without waiting for callbacks: two events are posted
    // and none is delivered.
    device.advance(2);
    EXPECT_EQ(device.blockEventsPosted(), 2u);
    EXPECT_TRUE(listener.finishedSoFar().empty());
    device.releasePump();
    // Can be checked at once because releasePump() returns after the held events have been
    // delivered.
    EXPECT_EQ(listener.finishedSoFar(), (std::vector<std::uintptr_t>{a.address(), b.address()}));
    device.advance(1);
    EXPECT_EQ(listener.finishedSoFar().size(), 3u);
}

TEST_F(SimulatedDeviceTest, RunsFreeUntilStopped) {
    openPlayback();
    device.startFreeRun();
    while (device.ticks() < 100) std::this_thread::yield();
    device.stopFreeRun();
    // Once stopFreeRun() has returned the clock must stand still; the sleep gives a stray tick the
    // chance to show.
    const std::uint64_t stopped = device.ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(device.ticks(), stopped);
    // No buffer was ever queued, so these were all silent ticks, and they count as played too.
    EXPECT_EQ(device.playedTicks(), stopped);
    device.advance(1);  // stepping works again afterwards
    EXPECT_EQ(device.ticks(), stopped + 1);
}

TEST_F(SimulatedDeviceTest, APacedFreeRunKeepsToItsTickPeriod) {
    openPlayback();
    // Taken before the start, so a delay in starting can only lengthen the measured time.
    const auto begin = std::chrono::steady_clock::now();
    device.startFreeRun(std::chrono::milliseconds(10));
    while (device.ticks() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    device.stopFreeRun();
    // Five periods of 10 ms, so the first tick comes one period after the start and not at once.
    // There is no upper limit, since a busy machine may run late.
    EXPECT_GE(elapsed, std::chrono::milliseconds(50));
}

TEST_F(SimulatedDeviceTest, TheLogIsBoundedAndNeverGrowsPastItsCapacity) {
    SimulatedDevice small(
        SimulatedDevice::Options{.logCapacity = 3, .sinkCapacityTicks = 2, .captureClock = {}});
    PlaybackStream* stream = nullptr;
    ASSERT_EQ(small.openPlayback(&stream, kStreamFormat, nullptr, 0), StreamResult::Ok);
    // One open and five pauses are six calls: three fit in the log and three are counted as
    // overflow.
    for (int i = 0; i < 5; ++i) stream->pause();
    EXPECT_EQ(small.log().size(), 3u);
    EXPECT_EQ(small.logOverflow(), 3u);
    small.advance(5);
    // The sink keeps two of the five blocks, while playedTicks() goes on counting past its
    // capacity.
    EXPECT_EQ(small.playedBlocks().size(), 2u);
    EXPECT_EQ(small.playedSamples().size(), 2u * kBlockSamples);
    EXPECT_EQ(small.playedTicks(), 5u);
}

}  // namespace
}  // namespace brimvale
