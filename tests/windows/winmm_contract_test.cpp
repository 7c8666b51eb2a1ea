// The WinMM backend gives the pump the stream contract's answers, on Wine's
// waveform audio against the private sound server.

#include <gtest/gtest.h>

#include "audio/winmm/winmm_backend.h"
#include "stream_contract.h"

namespace brimvale {
namespace {

TEST(StreamContract, WinmmBackend) {
    WinmmBackend backend;
    test::checkStreamContract(backend);
}

}  // namespace
}  // namespace brimvale
