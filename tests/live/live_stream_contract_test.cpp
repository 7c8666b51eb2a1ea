// The PortAudio backend held to the stream contract's table on a real server.

#include <gtest/gtest.h>

#include "audio/portaudio/portaudio_backend.h"
#include "stream_contract.h"

namespace brimvale {
namespace {

TEST(StreamContract, PortAudioBackend) {
    PortAudioBackend backend;
    test::checkStreamContract(backend);
}

}  // namespace
}  // namespace brimvale
