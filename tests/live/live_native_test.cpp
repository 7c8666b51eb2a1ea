// The program on a native path (the sound server's pulse protocol, or PipeWire
// natively when BRIMVALE_LIVE_PATH=pipewire), against a server of the test's
// own (started and stopped here, so it may be restarted): how the server and
// its mixers see it, a server restart, and its streams moved from a mixer.
// Run against PulseAudio and against PipeWire (on the native path at 48 kHz
// too, BRIMVALE_GRAPH_RESAMPLES=1); the environment names the
// server script and folder (BRIMVALE_SERVER_SCRIPT, BRIMVALE_SERVER_DIR) and
// the client environment.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>

#include "live_harness.h"

namespace brimvale::live {
namespace {

using namespace std::chrono_literals;

// Sound is back this long after the server answers again, at the latest.
constexpr auto kReconnectBound = 2s;
// The server has noticed the loss of its streams by then.
constexpr auto kLossNoticed = 2s;

int serverCommand(const std::string& command) {
    const std::string line = std::string(std::getenv("BRIMVALE_SERVER_SCRIPT")) + " " + command +
                             " " + std::getenv("BRIMVALE_SERVER_DIR") + " >/dev/null 2>&1";
    return std::system(line.c_str());
}

std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe))
            output.append(chunk, got);
        pclose(pipe);
    }
    return output;
}

// The block of `pactl list KIND` (sink-inputs, source-outputs) that is the
// program's, and its index; empty when the server lists none of it.
struct Listed {
    std::string block;
    int index = -1;
};

Listed programEntry(const std::string& kind) {
    const std::string listing = commandOutput("pactl list " + kind + " 2>/dev/null");
    std::istringstream lines(listing);
    std::string line, block;
    int index = -1;
    Listed found;
    const auto close = [&] {
        if (block.find("application.name = \"Brimvale\"") != std::string::npos)
            found = {block, index};
    };
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] != '\t' && line.find('#') != std::string::npos) {
            close();
            block.clear();
            index = std::atoi(line.c_str() + line.find('#') + 1);
        }
        block += line + "\n";
    }
    close();
    return found;
}

// Whether the stream of this index (kind "sink-inputs" or "source-outputs") is
// on the device named name (of kind "sinks" or "sources"), from the short lists.
bool attachedTo(const std::string& kind, int index, const std::string& deviceKind,
                const std::string& name) {
    std::istringstream devices(commandOutput("pactl list short " + deviceKind + " 2>/dev/null"));
    std::string deviceIndex;
    for (std::string line; std::getline(devices, line);) {
        std::istringstream fields(line);
        std::string number, deviceName;
        fields >> number >> deviceName;
        if (deviceName == name) deviceIndex = number;
    }
    std::istringstream streams(commandOutput("pactl list short " + kind + " 2>/dev/null"));
    for (std::string line; std::getline(streams, line);) {
        std::istringstream fields(line);
        std::string number, device;
        fields >> number >> device;
        if (number == std::to_string(index)) return !deviceIndex.empty() && device == deviceIndex;
    }
    return false;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Loads a second sink, "elsewhere", to move streams to, and waits until the
// server lists it; its module index (for unloading), or -1.
int loadSecondSink() {
    const std::string sink = commandOutput(
        "pactl load-module module-null-sink sink_name=elsewhere format=s16le rate=22050 "
        "channels=1 channel_map=mono 2>/dev/null");
    const int module = std::atoi(sink.c_str());
    if (module <= 0) return -1;
    const bool listed = waitFor(
        [] {
            return commandOutput("pactl list short sinks").find("elsewhere") != std::string::npos;
        },
        5s);
    return listed ? module : -1;
}

// Moves a stream as a mixer does (pactl move-sink-input / move-source-output)
// and waits until the server lists it on the new device, asking again each
// second the move has not been carried out; false after five tries.
bool moveStream(const std::string& verb, const std::string& kind, int index,
                const std::string& deviceKind, const std::string& device) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string command =
            "pactl move-" + verb + " " + std::to_string(index) + " " + device;
        if (std::system(command.c_str()) != 0) continue;
        if (waitFor([&] { return attachedTo(kind, index, deviceKind, device); }, 1s)) return true;
    }
    return false;
}

// Blocks the listener lost: a gap in the output, input dropped, or input late
// so that a block of silence took its place.
std::uint64_t lostBlocks(const LiveStreamCounters& counters) {
    return counters.playbackGaps.load() + counters.captureDroppedSamples.load() / kBlockSamples +
           counters.captureBehind.load();
}

// Feeds noise once and records it from monitor: whether it came out whole,
// unchanged (on a graph that resamples: whole, each piece matching).
bool feedComesOutUnchanged(const std::string& monitor, std::uint32_t seed, std::string& report) {
    const std::vector<Sample> signal = noise(kSampleRate, seed, 20000);
    ScratchDir scratch;
    const std::string fed = scratch.file("fed.raw");
    const std::string recorded = scratch.file("recorded.raw");
    writeSamples(fed, signal);
    std::vector<std::string> record = recordCommand();
    for (std::string& arg : record) {
        if (arg == "--device=out.monitor") arg = "--device=" + monitor;
    }
    ChildProcess recorder;
    if (!startRecorder(recorder, record, recorded)) {
        report = "nothing recorded from " + monitor;
        return false;
    }
    ChildProcess feeder;
    feeder.spawn(feedCommand(), fed);
    feeder.wait(10s);
    std::this_thread::sleep_for(500ms);
    recorder.terminate();
    const std::vector<Sample> recording = readSamples(recorded);
    if (graphResamples()) {
        const CorrelatedDelay where = findResampled(recording, signal);
        report = "lowest match of a 40 ms piece " + std::to_string(where.match);
        return where.match >= kLeastResampledMatch;
    }
    const auto at = find(recording, signal.data(), 64);
    const std::size_t differing = at ? mismatches(recording, *at, signal) : signal.size();
    report = std::to_string(differing) + " of " + std::to_string(signal.size()) +
             " samples differ" + (at ? "" : " (not found)");
    return differing == 0;
}

// The same, with a second try allowed (a stall of the machine may break one);
// both tries are printed under label.
bool feedComesOutUnchangedInTwoTries(const char* label, const std::string& monitor,
                                     std::uint32_t seed) {
    std::string first, second;
    const bool unchanged = feedComesOutUnchanged(monitor, seed, first) ||
                           feedComesOutUnchanged(monitor, seed + 1, second);
    std::printf("%s: first try %s%s%s\n", label, first.c_str(),
                second.empty() ? "" : ", second try ", second.c_str());
    return unchanged;
}

// The native path the environment names: PipeWire, else the pulse protocol.
AudioPathChoice nativePath() {
    return livePathFromEnvironment() == AudioPathChoice::Pipewire ? AudioPathChoice::Pipewire
                                                                  : AudioPathChoice::Pulse;
}

class LiveNative : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(serverCommand("start"), 0); }
    static void TearDownTestSuite() { serverCommand("stop"); }
};

TEST_F(LiveNative, MixersSeeTheProgramByNameWithItsIconAndStreamNames) {
    auto owned = std::make_unique<LiveProgram>(nativePath());  // the history is large
    LiveProgram& program = *owned;
    ASSERT_EQ(program.start(), "");
    ASSERT_TRUE(program.waitForEvents(2, 2s));
    struct Case {
        const char* kind;
        const char* mediaName;
    };
    for (const Case& each :
         {Case{"sink-inputs", "Cleaned output"}, Case{"source-outputs", "Input"}}) {
        SCOPED_TRACE(each.kind);
        const Listed entry = programEntry(each.kind);
        ASSERT_GE(entry.index, 0) << "the server lists no " << each.kind << " of Brimvale";
        for (const std::string& property :
             {std::string("application.id = \"brimvale\""),
              std::string("application.icon_name = \"brimvale\""),
              std::string("media.role = \"production\""),
              "media.name = \"" + std::string(each.mediaName) + "\""}) {
            EXPECT_NE(entry.block.find(property), std::string::npos) << "no " << property << " in\n"
                                                                     << entry.block;
        }
    }
    program.stop();
}

// The pulse protocol's playback requests as the server granted them: a block
// on PulseAudio, half a block on PipeWire's pulse server, which stalls with
// larger ones. The test's environment names what this server should get.
TEST_F(LiveNative, PlaybackIsAskedForInRequestsThatSuitTheServer) {
    const char* expected = std::getenv("BRIMVALE_EXPECTED_REQUEST_MS");
    if (nativePath() != AudioPathChoice::Pulse || expected == nullptr)
        GTEST_SKIP() << "the pulse protocol's path alone";
    auto owned = std::make_unique<LiveProgram>(nativePath());  // the history is large
    LiveProgram& program = *owned;
    ASSERT_EQ(program.start(), "");
    ASSERT_TRUE(program.waitForEvents(10, 5s));
    ASSERT_NE(program.pulse(), nullptr);
    const PulseBufferFigures& figures = program.pulse()->bufferFigures();
    const auto bytes = [](int ms) {
        return std::uint32_t(ms * kSampleRate / 1000 * sizeof(Sample));
    };
    EXPECT_EQ(figures.playbackRequest.load(), bytes(std::atoi(expected))) << describe(program);
    // The sink keeps a buffer of its own beyond the two requests.
    EXPECT_GT(figures.playbackTarget.load(), 2 * figures.playbackRequest.load())
        << describe(program);
    program.stop();
}

TEST_F(LiveNative, AfterAServerRestartSoundAndStatusComeBackByThemselves) {
    auto owned = std::make_unique<LiveProgram>(nativePath());  // the history is large
    LiveProgram& program = *owned;
    ASSERT_EQ(program.start(), "");
    ASSERT_TRUE(program.waitForEvents(10, 5s)) << describe(program);
    ASSERT_EQ(program.health(), StreamHealth::Flowing);

    ASSERT_EQ(serverCommand("stop"), 0);
    EXPECT_TRUE(
        waitFor([&] { return program.health() == StreamHealth::PlaybackLost; }, kLossNoticed))
        << "the loss was not noticed";
    const int historyAtLoss = program.pump().filledCount();
    EXPECT_GT(historyAtLoss, 0);
    std::this_thread::sleep_for(1500ms);  // gone a while: the backend keeps trying, slower
    EXPECT_TRUE(program.running());
    EXPECT_EQ(program.pump().filledCount(), historyAtLoss) << "blocks moved without a server";

    ASSERT_EQ(serverCommand("start"), 0);
    const auto answered = Clock::now();
    const std::uint64_t eventsBefore = program.counters().eventsHandled.load();
    const bool back = waitFor(
        [&] {
            return program.health() == StreamHealth::Flowing &&
                   program.counters().eventsHandled.load() >= eventsBefore + 5;
        },
        kReconnectBound + 3s);
    const double tookMs = milliseconds(Clock::now() - answered);
    std::printf("sound back %.0f ms after the server answered again; %s\n", tookMs,
                describe(program).c_str());
    ASSERT_TRUE(back) << "no sound after the restart";
    EXPECT_LE(tookMs, milliseconds(kReconnectBound));
    EXPECT_GE(program.pump().filledCount(), historyAtLoss);

    // And what flows is the input, unchanged; a stall of the machine may
    // break one try, so a second one is allowed.
    EXPECT_TRUE(feedComesOutUnchangedInTwoTries("after the restart", "out.monitor", 7u));
    program.stop();
}

TEST_F(LiveNative, StreamsMovedFromAMixerKeepRunningAndPlayWhereTheyWereMoved) {
    const int module = loadSecondSink();
    ASSERT_GT(module, 0) << "no second sink";

    auto owned = std::make_unique<LiveProgram>(nativePath());  // the history is large
    LiveProgram& program = *owned;
    ASSERT_EQ(program.start(), "");
    ASSERT_TRUE(program.waitForEvents(10, 5s));
    const Listed playback = programEntry("sink-inputs");
    const Listed capture = programEntry("source-outputs");
    ASSERT_GE(playback.index, 0);
    ASSERT_GE(capture.index, 0);

    const LiveStreamCounters& counters = program.counters();
    struct Move {
        const char* verb;
        const char* kind;
        int index;
        const char* deviceKind;
        const char* device;
    };
    const Move moves[] = {
        {"sink-input", "sink-inputs", playback.index, "sinks", "elsewhere"},
        {"source-output", "source-outputs", capture.index, "sources", "out.monitor"},
        {"source-output", "source-outputs", capture.index, "sources", "feed.monitor"},
    };
    const auto eventsBefore = counters.eventsHandled.load();
    const auto movedAt = Clock::now();
    for (const Move& move : moves) {
        SCOPED_TRACE(std::string("moving the ") + move.kind + " to " + move.device);
        const auto lostBefore = lostBlocks(counters);
        // PipeWire's pulse server now and then drops a move asked for while the
        // stream's previous move is still being carried out (seen with two quick
        // moves of the input, and with a move right after start): a mixer user
        // would simply move it again, and so does moveStream.
        ASSERT_TRUE(moveStream(move.verb, move.kind, move.index, move.deviceKind, move.device))
            << "the stream was not moved";
        // What the move cost has been counted by then.
        std::this_thread::sleep_for(300ms);
        const auto lost = lostBlocks(counters) - lostBefore;
        std::printf("moving the %s to %s: %llu blocks lost\n", move.kind, move.device,
                    static_cast<unsigned long long>(lost));
        EXPECT_LE(lost, 1u) << "a move cost more than one block";
    }
    ASSERT_TRUE(attachedTo("sink-inputs", playback.index, "sinks", "elsewhere"))
        << "the streams are not where they were moved";
    std::this_thread::sleep_for(1s);
    const double seconds = milliseconds(Clock::now() - movedAt) / 1000.0;
    const auto events = counters.eventsHandled.load() - eventsBefore;
    std::printf("%.0f events in %.2f s across the moves; %s\n", double(events), seconds,
                describe(program).c_str());
    EXPECT_GE(double(events), seconds * 25.0 - 2.0) << "the pump did not keep its pace";

    EXPECT_TRUE(
        feedComesOutUnchangedInTwoTries("on the sink it was moved to", "elsewhere.monitor", 9u));
    program.stop();
    std::system(("pactl unload-module " + std::to_string(module)).c_str());
}

// PipeWire's own view of the program's node named name (pw-dump's object for
// it), and its id; empty when the graph has no such node.
struct GraphNode {
    std::string block;
    int id = -1;
};

GraphNode graphNode(const std::string& name) {
    const std::string dump = commandOutput("pw-dump 2>/dev/null");
    const std::string wanted = "\"node.name\": \"" + name + "\"";
    // pw-dump prints each object of its array as a block starting "  {".
    std::size_t from = 0;
    while (from < dump.size()) {
        const std::size_t next = dump.find("\n  {", from + 1);
        const std::string block =
            dump.substr(from, next == std::string::npos ? std::string::npos : next - from);
        if (block.find(wanted) != std::string::npos &&
            block.find("\"type\": \"PipeWire:Interface:Node\"") != std::string::npos) {
            const std::size_t id = block.find("\"id\": ");
            return {block, id == std::string::npos ? -1 : std::atoi(block.c_str() + id + 6)};
        }
        if (next == std::string::npos) break;
        from = next;
    }
    return {};
}

class LivePipewire : public LiveNative {
protected:
    void SetUp() override {
        if (nativePath() != AudioPathChoice::Pipewire) GTEST_SKIP() << "PipeWire's path alone";
    }
};

TEST_F(LivePipewire, PatchbaysSeeEachStreamNodeWithTheProgramsIdentity) {
    auto owned = std::make_unique<LiveProgram>(nativePath());  // the history is large
    LiveProgram& program = *owned;
    ASSERT_EQ(program.start(), "");
    ASSERT_TRUE(program.waitForEvents(2, 2s));
    for (const char* name : {"Cleaned output", "Input"}) {
        SCOPED_TRACE(name);
        const GraphNode node = graphNode(name);
        ASSERT_GE(node.id, 0) << "the graph has no node " << name;
        for (const std::string& property :
             {std::string("\"application.name\": \"Brimvale\""),
              std::string("\"application.id\": \"brimvale\""),
              std::string("\"application.icon-name\": \"brimvale\""),
              std::string("\"media.role\": \"Production\""),
              std::string("\"node.latency\": \"882/22050\""),
              "\"node.description\": \"" + std::string(name) + "\""}) {
            EXPECT_NE(node.block.find(property), std::string::npos) << "no " << property << " in\n"
                                                                    << node.block;
        }
    }
    program.stop();
}

// A node taken away under the running program (as a patchbay's "destroy"
// does): its failure text while no sound flows, then sound back by itself.
TEST_F(LivePipewire, AStreamNodeDestroyedUnderTheProgramComesBackByItself) {
    auto owned = std::make_unique<LiveProgram>(nativePath());  // the history is large
    LiveProgram& program = *owned;
    ASSERT_EQ(program.start(), "");
    ASSERT_TRUE(program.waitForEvents(10, 5s));
    struct Case {
        const char* node;
        StreamHealth lost;
    };
    for (const Case& each : {Case{"Cleaned output", StreamHealth::PlaybackLost},
                             Case{"Input", StreamHealth::CaptureLost}}) {
        SCOPED_TRACE(each.node);
        const GraphNode node = graphNode(each.node);
        ASSERT_GE(node.id, 0);
        ASSERT_EQ(
            std::system(("pw-cli destroy " + std::to_string(node.id) + " >/dev/null 2>&1").c_str()),
            0);
        EXPECT_TRUE(waitFor([&] { return program.health() == each.lost; }, kLossNoticed))
            << "the loss was not noticed";
        const auto lostAt = Clock::now();
        const std::uint64_t eventsBefore = program.counters().eventsHandled.load();
        const bool back = waitFor(
            [&] {
                return program.health() == StreamHealth::Flowing &&
                       program.counters().eventsHandled.load() >= eventsBefore + 5;
            },
            kReconnectBound + 3s);
        std::printf("%s: sound back %.0f ms after the loss was seen; %s\n", each.node,
                    milliseconds(Clock::now() - lostAt), describe(program).c_str());
        ASSERT_TRUE(back) << "no sound after the node was destroyed";
        EXPECT_TRUE(feedComesOutUnchangedInTwoTries("afterwards", "out.monitor", 11u));
    }
    program.stop();
}

// A move as PipeWire's own tools make it: the session manager's metadata names
// the output's target.
TEST_F(LivePipewire, AMoveThroughTheSessionManagersMetadataCostsAtMostABlock) {
    const int module = loadSecondSink();
    ASSERT_GT(module, 0) << "no second sink";
    auto owned = std::make_unique<LiveProgram>(nativePath());  // the history is large
    LiveProgram& program = *owned;
    ASSERT_EQ(program.start(), "");
    ASSERT_TRUE(program.waitForEvents(10, 5s));
    const GraphNode output = graphNode("Cleaned output");
    const Listed playback = programEntry("sink-inputs");
    ASSERT_GE(output.id, 0);
    ASSERT_GE(playback.index, 0);

    const LiveStreamCounters& counters = program.counters();
    const auto lostBefore = lostBlocks(counters);
    const auto eventsBefore = counters.eventsHandled.load();
    const auto movedAt = Clock::now();
    const std::string move =
        "pw-metadata " + std::to_string(output.id) + " target.object elsewhere >/dev/null 2>&1";
    ASSERT_EQ(std::system(move.c_str()), 0);
    EXPECT_TRUE(waitFor(
        [&] { return attachedTo("sink-inputs", playback.index, "sinks", "elsewhere"); }, 3s))
        << "the output was not moved to elsewhere";
    std::this_thread::sleep_for(1s);
    const double seconds = milliseconds(Clock::now() - movedAt) / 1000.0;
    const auto events = counters.eventsHandled.load() - eventsBefore;
    const auto lost = lostBlocks(counters) - lostBefore;
    std::printf("%.0f events in %.2f s across the move, %llu blocks lost; %s\n", double(events),
                seconds, static_cast<unsigned long long>(lost), describe(program).c_str());
    EXPECT_GE(double(events), seconds * 25.0 - 2.0) << "the pump did not keep its pace";
    EXPECT_LE(lost, 1u);
    EXPECT_TRUE(
        feedComesOutUnchangedInTwoTries("on the sink it was moved to", "elsewhere.monitor", 13u));
    program.stop();
    std::system(("pactl unload-module " + std::to_string(module)).c_str());
}

}  // namespace
}  // namespace brimvale::live
