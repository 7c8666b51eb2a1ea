/*
 * Decodes a sound file through libsndfile in fixed-size chunks, appending each to one vector until
 * a read yields no frames.
 */
#include "record_test_support.h"

#include <sndfile.h>

namespace brimvale::test {

FileSound readSound(const std::filesystem::path& path) {
    FileSound sound;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return sound;
    sound.channels = info.channels;
    std::vector<Sample> chunk(std::size_t(4096 * info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_short(file, chunk.data(), 4096);
        if (got <= 0) break;
        // A count of frames becomes one of samples: 100 stereo frames append 200, leaving out the
        // chunk's stale tail after a short read.
        sound.samples.insert(sound.samples.end(), chunk.begin(),
                             chunk.begin() + got * info.channels);
    }
    sf_close(file);
    return sound;
}

}  // namespace brimvale::test
