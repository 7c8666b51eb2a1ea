#include "audio_engine.h"

namespace brimvale {

std::string_view AudioEngine::start() noexcept {
    pump.clearBuffers();
    fillGainTable(gains);
    return devices.start();
}

}  // namespace brimvale
