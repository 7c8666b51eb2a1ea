// The native backend held to the stream contract's table on a real server
// (PulseAudio, or PipeWire's pulse server, whichever the environment names).

#include <gtest/gtest.h>

#include "audio/pulse/pulse_backend.h"
#include "stream_contract.h"

namespace brimvale {
namespace {

TEST(StreamContract, PulseBackend) {
    PulseBackend backend;
    ASSERT_TRUE(backend.answered()) << "no sound server answered";
    test::checkStreamContract(backend);
}

}  // namespace
}  // namespace brimvale
