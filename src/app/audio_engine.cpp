/*
 * Prepares what the block events read, then starts the streams.
 */
#include "audio_engine.h"

namespace brimvale {

std::string_view AudioEngine::start() noexcept {
    pump_.clearBuffers();
    fillGainTable(parts_.gains);
    return devices_.start();
}

}  // namespace brimvale
