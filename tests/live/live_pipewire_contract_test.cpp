// The native PipeWire backend held to the stream contract's table on the
// private PipeWire (at 22050 Hz, or with its graph at 48 kHz).

#include <gtest/gtest.h>

#include "audio/pipewire/pipewire_backend.h"
#include "stream_contract.h"

namespace brimvale {
namespace {

TEST(StreamContract, PipewireBackend) {
    PipewireBackend backend;
    ASSERT_TRUE(backend.answered()) << "no PipeWire daemon answered";
    test::checkStreamContract(backend);
}

}  // namespace
}  // namespace brimvale
