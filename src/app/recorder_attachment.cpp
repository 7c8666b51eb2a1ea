/*
 * Puts the recorder's tap on the engine, and sets up stream watching only if that succeeded. The
 * health callback refers to the engine, which must still exist whenever it is called.
 */
#include "recorder_attachment.h"

#include "audio_engine.h"
#include "record/recorder.h"

namespace brimvale {

bool attachRecorder(AudioEngine& engine, Recorder& recorder, const LiveStreamCounters* counters) {
    if (!engine.addBlockObserver(recorder.tap())) return false;
    recorder.watchStream(counters, [&engine] { return engine.streamHealth(); });
    return true;
}

}  // namespace brimvale
