#pragma once
// Whether sound can flow while the streams run (AudioBackend::streamHealth).
// The user interface polls it on its own thread; reading never waits.

namespace brimvale {

enum class StreamHealth {
    Flowing,
    PlaybackLost,  // said first: without playback no block moves at all
    CaptureLost,
};

}  // namespace brimvale
