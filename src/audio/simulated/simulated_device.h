#pragma once
// A sound card made of memory, for tests: one playback and one capture stream
// of the stream format behind the AudioBackend interface, driven by a virtual
// clock instead of real time.
//
// One tick of the clock is one block period (882 samples):
//  - capture, when started, fills the front queued capture buffer with the next
//    882 samples of the capture source and gives it back; with none queued the
//    input of that tick is dropped. With a capture clock of its own (Options),
//    capture instead runs as a live stream does: its input, at its own rate and
//    in its own rhythm, goes through the capture part every live stream shares;
//  - playback, when open, plays the front queued buffer, records it in the
//    playback sink and posts its BlockDone; when paused or with none queued it
//    plays (and records) silence and nothing finishes.
// Playback runs on the parts the live streams share: its buffers go through
// the playback queue (16 at most, as live) and each BlockDone through the
// block-done relay, which hands it to the playback callback on its event
// thread, one at a time and in order, never on the clock's thread.
//
// A test advances the clock tick by tick (advance) or lets it run free on a
// thread of its own. Any operation can be made to fail once; every operation is
// logged. All members are safe to call from any thread unless noted.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/block_done_relay.h"
#include "audio/capture_input.h"
#include "audio/live_stream_counters.h"
#include "audio/playback_queue.h"
#include "audio/playback_start_mark.h"
#include "audio/stream_layer.h"
#include "fault_injection.h"
#include "header_queue.h"

namespace brimvale {

class SimulatedDevice final : public AudioBackend {
public:
    using Operation = SimulatedOperation;

    // One call as it happened: header is null for calls without one.
    struct LoggedCall {
        Operation operation;
        const BufferHeader* header;
        StreamResult result;
        friend bool operator==(const LoggedCall&, const LoggedCall&) = default;
    };

    // One tick as the playback sink heard it: the buffer that played, or null
    // for silence (paused, nothing queued). Its samples are
    // playedSamples()[index * kBlockSamples ...] for its index in playedBlocks().
    struct PlayedBlock {
        std::uint64_t tick;
        const BufferHeader* header;
    };

    // The sample the capture source delivers at an absolute index: index 0 is
    // the first sample of the first tick after capture was first started; it
    // counts on through dropped input and stopped capture.
    using CaptureSource = std::function<Sample(std::uint64_t index)>;

    struct Options {
        // Calls kept in the log; later ones are counted in logOverflow() only.
        // Storage is set aside up front, so logging never allocates.
        std::size_t logCapacity = std::size_t{1} << 16;
        // Ticks whose played samples the sink keeps; later ones are not kept.
        std::size_t sinkCapacityTicks = std::size_t{1} << 14;
        // A capture clock independent of the playback's, as two sound cards have.
        struct CaptureClock {
            // How much faster capture runs than playback, in parts per million.
            double ppm = 0.0;
            // Input comes in pieces of this many samples...
            std::uint32_t fragmentSamples = 441;
            // ...held back and handed over all at once every this many
            // playback samples (a server's bursts); 0: each as it is recorded.
            std::uint32_t burstPeriodSamples = 0;
        };
        std::optional<CaptureClock> captureClock;
    };

    SimulatedDevice();
    explicit SimulatedDevice(const Options& options);
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;
    // Stops a free run and closes whatever streams are still open.
    ~SimulatedDevice();

    // AudioBackend. One stream of each direction at a time: opening a second
    // one gives DeviceError. A format other than the stream format gives
    // BadFormat. Playback opens running (not paused) and delivers Opened to the
    // callback on the caller's thread before returning; its close delivers
    // Closed on the caller's thread after the last event.
    StreamResult openPlayback(PlaybackStream** stream, const StreamFormat& format,
                              PlaybackCallback callback, std::uintptr_t instance) noexcept override;
    StreamResult openCapture(CaptureStream** stream, const StreamFormat& format) noexcept override;

    // --- Failures ---
    // The call of operation that comes after skipCalls further calls of it
    // returns result and does nothing else (an open leaves *stream null).
    // One pending failure per operation; a new one replaces it.
    void failNext(Operation operation, StreamResult result, int skipCalls = 0);

    // --- Capture source ---
    void setCaptureSource(CaptureSource source);
    // samples[index] while it lasts, silence after. The default source is silence.
    void setCaptureSamples(std::vector<Sample> samples);

    // --- Clock ---
    // Runs ticks. Unless the pump is held, each tick waits until the BlockDone
    // it posted has been handled (or the playback stream closes), so runs are
    // deterministic. Not while running free.
    void advance(int ticks = 1);
    // Ticks on a thread of the device as fast as the pump keeps up, or with at
    // least tickPeriod between ticks when given (40 ms is real time), until
    // stopFreeRun. Harmless when already running free / not running free.
    void startFreeRun(std::chrono::microseconds tickPeriod = std::chrono::microseconds{0});
    void stopFreeRun();
    std::uint64_t ticks() const noexcept;

    // --- Holding the pump back ---
    // While held, each BlockDone is posted but waits on the event thread before
    // it reaches the callback, and ticks go on without waiting for it: a late
    // event. releasePump lets the held events run and, unless running free,
    // waits until they have. Closing the playback stream discards held events
    // and ends the hold.
    void holdPump();
    void releasePump();

    // --- Playback sink (read while the clock stands still) ---
    // Every sample played while the playback stream was open, 882 per tick.
    std::vector<Sample> playedSamples() const;
    std::vector<PlayedBlock> playedBlocks() const;
    // Ticks recorded, including those past sinkCapacityTicks whose samples were not kept.
    std::uint64_t playedTicks() const;
    void clearSink();

    // --- Operation log ---
    std::vector<LoggedCall> log() const;
    std::uint64_t logOverflow() const;
    void clearLog();
    static std::string_view operationName(Operation operation) noexcept;

    // --- State, for checks ---
    bool playbackOpen() const;
    bool captureOpen() const;
    bool playbackPaused() const;
    bool captureStarted() const;
    // Buffers queued now, front (next to play / fill) first.
    std::vector<const BufferHeader*> playbackQueue() const;
    std::vector<const BufferHeader*> captureQueue() const;
    // Ticks whose input was dropped because no capture buffer was queued.
    std::uint64_t droppedCaptureTicks() const;
    // BlockDone events posted to the event thread, and handled by the callback.
    std::uint64_t blockEventsPosted() const;
    std::uint64_t blockEventsHandled() const;
    // Opened and Closed notifications delivered.
    int openedNotifications() const;
    int closedNotifications() const;
    // With a capture clock of its own: what the capture part counted.
    const LiveStreamCounters& captureCounters() const noexcept { return captureCounters_; }
    // What the playback queue and the block-done relay counted.
    const LiveStreamCounters& playbackCounters() const noexcept { return playbackCounters_; }

private:
    class Playback;
    class Capture;
    friend class Playback;
    friend class Capture;

    // Locks, applies a pending failure or runs body, and logs the call.
    template <typename Body>
    StreamResult call(Operation operation, const BufferHeader* header, Body&& body) noexcept;
    // The rest are called with mutex_ held.
    void record(Operation operation, const BufferHeader* header, StreamResult result) noexcept;
    static StreamResult prepare(bool open, BufferHeader& header) noexcept;
    static StreamResult unprepare(bool open, BufferHeader& header) noexcept;
    static StreamResult enqueue(bool open, HeaderQueue& queue, BufferHeader& header) noexcept;
    static bool isWholeBlock(const BufferHeader& header) noexcept;
    static void giveBack(HeaderQueue& queue) noexcept;

    // Stream operations, reached through Playback and Capture.
    StreamResult pausePlayback() noexcept;
    StreamResult restartPlayback() noexcept;
    StreamResult preparePlayback(BufferHeader& header) noexcept;
    StreamResult unpreparePlayback(BufferHeader& header) noexcept;
    StreamResult writePlayback(BufferHeader& header) noexcept;
    StreamResult closePlayback(bool notify) noexcept;
    StreamResult prepareCapture(BufferHeader& header) noexcept;
    StreamResult unprepareCapture(BufferHeader& header) noexcept;
    StreamResult addCapture(BufferHeader& header) noexcept;
    StreamResult startCapture() noexcept;
    StreamResult stopCapture() noexcept;
    StreamResult closeCapture() noexcept;

    // Runs one tick; returns the count of settled events to wait for, 0 for none.
    std::uint64_t tick();
    std::uint64_t playbackTick(std::uint64_t now);
    void captureTick(std::uint64_t now);
    void clockedCaptureTick(std::uint64_t now);
    static double secondsOf(std::uint64_t tick) noexcept;
    void waitForPump(std::uint64_t target);
    void freeRun(std::chrono::microseconds tickPeriod);
    // The relay's callback on its event thread: the gate for a held pump, then the user's callback.
    static void deliverBlockDone(PlaybackStream* stream, StreamMessage message,
                                 std::uintptr_t instance, std::uintptr_t param1,
                                 std::uintptr_t param2);

    const Options options_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;  // events handled, pump released, stream closing

    std::unique_ptr<Playback> playback_;
    std::unique_ptr<Capture> capture_;

    // Playback stream.
    bool playbackOpen_ = false;
    bool playbackClosing_ = false;
    bool paused_ = false;
    LiveStreamCounters playbackCounters_;
    PlaybackQueue playbackQueue_{playbackCounters_};  // written and played under mutex_
    BlockDoneRelay relay_{playbackCounters_};
    std::array<Sample, kBlockSamples> output_{};  // the tick's played block
    PlaybackCallback callback_ = nullptr;
    std::uintptr_t instance_ = 0;
    std::uint64_t posted_ = 0;
    std::uint64_t handled_ = 0;
    std::uint64_t discarded_ = 0;  // posted but dropped by a close: settled all the same
    bool held_ = false;
    int openedNotifications_ = 0;
    int closedNotifications_ = 0;

    // Capture stream.
    bool captureOpen_ = false;
    bool captureStarted_ = false;
    bool captureEverStarted_ = false;
    HeaderQueue captureQueue_;
    CaptureSource source_;
    std::uint64_t captureIndex_ = 0;
    std::uint64_t droppedCaptureTicks_ = 0;
    // With a capture clock of its own.
    LiveStreamCounters captureCounters_;
    PlaybackStartMark startMark_;  // in seconds of ticks
    std::unique_ptr<CaptureInput> input_;
    std::uint64_t captureStartTick_ = 0;
    std::uint64_t fragmentsDelivered_ = 0;
    bool markPending_ = false;
    std::vector<Sample> fragment_;

    // Clock.
    std::atomic<std::uint64_t> ticks_{0};
    std::thread freeRunner_;
    bool freeRunStopping_ = false;

    // Sink.
    std::vector<Sample> playedSamples_;
    std::vector<PlayedBlock> playedBlocks_;
    std::uint64_t playedTicks_ = 0;

    // Failures and log.
    FaultInjection failures_;
    std::vector<LoggedCall> log_;
    std::uint64_t logOverflow_ = 0;
};

}  // namespace brimvale
