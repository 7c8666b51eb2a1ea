#pragma once
// How a recorder goes on an engine, the same in the program and in
// brimvale-station: its hand-off on the chain of block observers, and the
// stream's counters and health watched while it records. Before the engine
// starts.

namespace brimvale {

class AudioEngine;
class Recorder;
struct LiveStreamCounters;

// counters may be null where the backend's are out of reach: late input and
// dropped blocks then go unlogged, a lost stream still shows. False when the
// engine has no room for another observer.
bool attachRecorder(AudioEngine& engine, Recorder& recorder,
                    const LiveStreamCounters* counters = nullptr);

}  // namespace brimvale
