#pragma once
// The audio stream layer: the few operations the block pump and the device
// start-up rely on, for one playback and one capture stream of the stream
// format. Each live backend (one folder each under src/audio) implements it
// on the stream parts they share (capture_input.h, playback_queue.h,
// block_done_relay.h, played_list.h); a simulated device implements it for
// tests, playing through the same queue and relay. Results are 0 for success and a
// distinct code per kind of failure; the notification kinds and the header fields follow the
// classic wave-out model.

#include <atomic>
#include <cstdint>

#include "dsp/block.h"
#include "stream_health.h"

namespace brimvale {

struct StreamFormat {
    std::uint16_t formatTag;
    std::uint16_t channels;
    std::uint32_t samplesPerSecond;
    std::uint32_t averageBytesPerSecond;
    std::uint16_t blockAlign;
    std::uint16_t bitsPerSample;
    std::uint16_t extraSize;
};

inline constexpr std::uint16_t kFormatPcm = 1;

// The one format the program opens both streams in: mono 16-bit PCM at the stream rate.
inline constexpr StreamFormat kProgramStreamFormat{
    .formatTag = kFormatPcm,
    .channels = 1,
    .samplesPerSecond = kSampleRate,
    .averageBytesPerSecond = kSampleRate * kBytesPerSample,
    .blockAlign = kBytesPerSample,
    .bitsPerSample = 16,
    .extraSize = 0,
};

enum class StreamResult : int {
    Ok = 0,
    DeviceError = 1,    // the device or audio server failed
    NoDevice = 2,       // no default device of this direction
    InvalidHandle = 5,  // the stream is not open
    NoMemory = 7,
    InvalidParameter = 11,  // null or malformed header
    BadFormat = 32,         // the device refuses the stream format
    StillQueued = 33,       // the header is queued on the stream
    NotPrepared = 34,       // queueing a header that is not prepared
};

// Notification kinds passed to the playback callback.
enum class StreamMessage : unsigned {
    Opened = 0x3BB,
    Closed = 0x3BC,
    BlockDone = 0x3BD,
};

// Bits of BufferHeader::flags.
inline constexpr std::uint32_t kHeaderDone = 0x01;
inline constexpr std::uint32_t kHeaderPrepared = 0x02;
inline constexpr std::uint32_t kHeaderInQueue = 0x10;

// One buffer handed to a stream. data is bound once and never changes; the
// caller sets flags to 0 and bufferLength before preparing. The layer sets
// kHeaderPrepared in flags during prepare and clears it in unprepare, on the
// caller's thread; while a buffer is queued its progress lives in queueState,
// which only the layer touches (the audio callback may update it).
struct BufferHeader {
    Sample* data = nullptr;
    std::uint32_t bufferLength = 0;   // bytes
    std::uint32_t bytesRecorded = 0;  // not maintained; kept for the record's shape
    std::uintptr_t user = 0;
    std::uint32_t flags = 0;
    std::uint32_t loops = 0;
    // The layer's own.
    std::atomic<std::uint32_t> queueState{0};  // 0 idle, kHeaderInQueue, or kHeaderDone
    BufferHeader* next = nullptr;
};

class PlaybackStream;

// stream, message kind, the instance value given at open, and two parameters
// (for BlockDone, param1 is the finished BufferHeader*).
using PlaybackCallback = void (*)(PlaybackStream* stream, StreamMessage message,
                                  std::uintptr_t instance, std::uintptr_t param1,
                                  std::uintptr_t param2);

// Header operations are called from the user-interface thread during start-up
// and from the block-event thread while running; pause and close from the
// user-interface thread, possibly while a block event runs.
class PlaybackStream {
public:
    // Buffers queued afterwards are held until restart; while paused no buffer finishes.
    virtual StreamResult pause() noexcept = 0;
    // Playback begins (again) with the first queued buffer.
    virtual StreamResult restart() noexcept = 0;
    virtual StreamResult prepareHeader(BufferHeader& header) noexcept = 0;
    // No effect on a header that is not prepared; StillQueued while queued.
    virtual StreamResult unprepareHeader(BufferHeader& header) noexcept = 0;
    // Queues behind the buffers already queued; they play in order without gaps
    // and one BlockDone follows for each, in the same order, each delivered on a
    // thread of the program (never the audio callback), one at a time.
    virtual StreamResult write(BufferHeader& header) noexcept = 0;
    // Ends the stream. Returns only when no notification runs and none can
    // follow; buffers still queued are given back without a notification.
    // The object is gone afterwards.
    virtual StreamResult close() noexcept = 0;

protected:
    ~PlaybackStream() = default;
};

class CaptureStream {
public:
    virtual StreamResult prepareHeader(BufferHeader& header) noexcept = 0;
    // StillQueued while queued, except on a live stream that is capturing:
    // the buffer due next comes back at once, with silence if its input is
    // late (see capture_input.h).
    virtual StreamResult unprepareHeader(BufferHeader& header) noexcept = 0;
    // Appends to the capture queue; buffers are filled in order, bufferLength
    // bytes each. Live streams keep input that arrives while none is queued
    // for the next one (see capture_input.h); the simulated device drops it.
    virtual StreamResult addBuffer(BufferHeader& header) noexcept = 0;
    virtual StreamResult start() noexcept = 0;
    virtual StreamResult stop() noexcept = 0;
    // Ends the stream; queued buffers are given back. The object is gone afterwards.
    virtual StreamResult close() noexcept = 0;

protected:
    ~CaptureStream() = default;
};

// Opens streams on the system's default devices. The format is taken as given:
// a device that refuses it fails the open.
class AudioBackend {
public:
    virtual StreamResult openPlayback(PlaybackStream** stream, const StreamFormat& format,
                                      PlaybackCallback callback,
                                      std::uintptr_t instance) noexcept = 0;
    virtual StreamResult openCapture(CaptureStream** stream,
                                     const StreamFormat& format) noexcept = 0;

    // Whether sound can flow while the streams run. Streams that are never
    // lost at run time keep the default; a backend whose streams a sound
    // server can take away and give back says so here. Any thread, never waiting.
    virtual StreamHealth streamHealth() const noexcept { return StreamHealth::Flowing; }

protected:
    ~AudioBackend() = default;
};

}  // namespace brimvale
