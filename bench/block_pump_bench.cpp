// The cost of one block event. The pump runs against streams that only keep
// the header flags, so the figures are the pump's own work: the stream
// operations of a real device come on top. The hum-mode event is compared with
// the canceller's own time for one block, measured here on the same input.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audio_devices.h"
#include "audio/block_pump.h"
#include "audio/simulated/simulated_device.h"
#include "dsp/block_processor.h"
#include "dsp/gain_table.h"
#include "dsp/signal_chain_parts.h"

namespace brimvale {
namespace {

// Streams that accept every buffer at once and do nothing else.
class BareStreams final : public PlaybackStream, public CaptureStream {
public:
    StreamResult pause() noexcept override { return StreamResult::Ok; }
    StreamResult restart() noexcept override { return StreamResult::Ok; }
    StreamResult prepareHeader(BufferHeader& header) noexcept override {
        header.flags |= kHeaderPrepared;
        return StreamResult::Ok;
    }
    StreamResult unprepareHeader(BufferHeader& header) noexcept override {
        header.flags &= ~kHeaderPrepared;
        return StreamResult::Ok;
    }
    StreamResult write(BufferHeader& header) noexcept override { return queue(header); }
    StreamResult addBuffer(BufferHeader& header) noexcept override { return queue(header); }
    StreamResult start() noexcept override { return StreamResult::Ok; }
    StreamResult stop() noexcept override { return StreamResult::Ok; }
    StreamResult close() noexcept override { return StreamResult::Ok; }

private:
    static StreamResult queue(BufferHeader& header) noexcept {
        header.queueState.store(kHeaderInQueue, std::memory_order_relaxed);
        return StreamResult::Ok;
    }
};

Sample signalAt(std::uint64_t i) {
    return Sample((i % 367 < 183 ? 3000 : -3000) + Sample(i * 13 % 500));
}

constexpr int kWarmUpEvents = 25;  // well past the canceller's prefill

struct PumpBench : SignalChainParts {
    std::unique_ptr<BlockPump> pump = std::make_unique<BlockPump>(chain);
    BareStreams streams;

    explicit PumpBench(ProcessingMode mode) {
        fillGainTable(gains);
        pump->clearBuffers();
        for (int b = 0; b < kCaptureBuffers; ++b) {
            for (int i = 0; i < kBlockSamples; ++i) {
                pump->captureBuffer(b)[i] =
                    signalAt(std::uint64_t(b) * kBlockSamples + std::uint64_t(i));
            }
        }
        selectMode(mode);
        pump->attachStreams(&streams, &streams);
        pump->setStartIndices();
        for (int i = 0; i < kWarmUpEvents; ++i) pump->handleBlockDone();
    }
};

void eventIn(benchmark::State& state, ProcessingMode mode) {
    PumpBench bench(mode);
    for (auto _ : state) {
        BlockPump::onPlaybackBlockDone(nullptr, StreamMessage::BlockDone,
                                       reinterpret_cast<std::uintptr_t>(bench.pump.get()), 0, 0);
        benchmark::ClobberMemory();
    }
}

void BM_EventStraightThrough(benchmark::State& state) {
    eventIn(state, ProcessingMode::StraightThru);
}
BENCHMARK(BM_EventStraightThrough);

void BM_EventHumNull60(benchmark::State& state) { eventIn(state, ProcessingMode::HumNull60); }
BENCHMARK(BM_EventHumNull60);

// The canceller alone on the same three blocks the pump cycles through.
void BM_CancellerBlock(benchmark::State& state) {
    GainTable gains{};
    fillGainTable(gains);
    HumCanceller canceller;
    canceller.configure(kSampleRate, 60);
    std::vector<std::vector<Sample>> inputs(kCaptureBuffers, std::vector<Sample>(kBlockSamples));
    for (int b = 0; b < kCaptureBuffers; ++b) {
        for (int i = 0; i < kBlockSamples; ++i) {
            inputs[std::size_t(b)][std::size_t(i)] =
                signalAt(std::uint64_t(b) * kBlockSamples + std::uint64_t(i));
        }
    }
    std::vector<Sample> output(kBlockSamples);
    const float feedback = feedbackFromPosition(kDefaultFeedbackPosition);
    const float gain = gains[kDefaultVolumePosition];
    std::size_t next = 0;
    auto one = [&] {
        canceller.process(inputs[next].data(), output.data(), kBlockSamples, feedback, gain);
        next = (next + 1) % inputs.size();
    };
    for (int i = 0; i < kWarmUpEvents; ++i) one();
    for (auto _ : state) {
        one();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CancellerBlock);

// One tick of the simulated device in straight-through mode: the clock's
// thread posts the event, the event thread runs the pump and the device's
// stream operations, and the clock waits for it. Mostly thread hand-over.
void BM_SimulatedTickStraightThrough(benchmark::State& state) {
    SignalChainParts parts;
    auto pump = std::make_unique<BlockPump>(parts.chain);
    pump->clearBuffers();
    SimulatedDevice device(
        SimulatedDevice::Options{.logCapacity = 0, .sinkCapacityTicks = 0, .captureClock = {}});
    AudioDevices devices(device, *pump);
    if (!devices.start().empty()) {
        state.SkipWithError("start failed");
        return;
    }
    for (auto _ : state) device.advance(1);
    devices.stop();
}
BENCHMARK(BM_SimulatedTickStraightThrough);

}  // namespace
}  // namespace brimvale
