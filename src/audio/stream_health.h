#pragma once
// Whether sound can flow while the streams run. A backend whose streams can
// be lost and regained at run time (a sound server that restarts) says so
// here; the user interface polls it on its own thread. Reading never waits.

namespace brimvale {

enum class StreamHealth {
    Flowing,
    PlaybackLost,  // said first: without playback no block moves at all
    CaptureLost,
};

class StreamHealthSource {
public:
    virtual StreamHealth streamHealth() const noexcept = 0;

protected:
    ~StreamHealthSource() = default;
};

}  // namespace brimvale
