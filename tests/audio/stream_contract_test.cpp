// The simulated device held to the stream contract's table, like every backend.

#include "stream_contract.h"

#include <gtest/gtest.h>

#include "audio/simulated/simulated_device.h"

namespace brimvale {
namespace {

TEST(StreamContract, SimulatedDevice) {
    SimulatedDevice device;
    test::checkStreamContract(device);
}

// The simulated device keeps its stream objects after close, so it can show
// the answer the contract gives on a closed stream.
TEST(StreamContract, SimulatedDeviceAnswersInvalidHandleOnceClosed) {
    SimulatedDevice device;
    PlaybackStream* playback = nullptr;
    CaptureStream* capture = nullptr;
    ASSERT_EQ(device.openPlayback(&playback, test::programStreamFormat(), nullptr, 0),
              StreamResult::Ok);
    ASSERT_EQ(device.openCapture(&capture, test::programStreamFormat()), StreamResult::Ok);
    ASSERT_EQ(playback->close(), StreamResult::Ok);
    ASSERT_EQ(capture->close(), StreamResult::Ok);
    Sample block[kBlockSamples]{};
    BufferHeader header;
    header.data = block;
    header.bufferLength = kBlockBytes;
    EXPECT_EQ(playback->prepareHeader(header), StreamResult::InvalidHandle);
    EXPECT_EQ(playback->write(header), StreamResult::InvalidHandle);
    EXPECT_EQ(playback->pause(), StreamResult::InvalidHandle);
    EXPECT_EQ(capture->prepareHeader(header), StreamResult::InvalidHandle);
    EXPECT_EQ(capture->addBuffer(header), StreamResult::InvalidHandle);
    EXPECT_EQ(capture->start(), StreamResult::InvalidHandle);
}

}  // namespace
}  // namespace brimvale
