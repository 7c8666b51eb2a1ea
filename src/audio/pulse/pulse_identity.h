#pragma once
// How the program shows itself to the sound server over the pulse protocol:
// the names of audio/stream_identity.h as property lists.

#include "audio/stream_identity.h"

struct pa_proplist;

namespace brimvale::pulse_identity {

// A role that no ducking or corking policy acts on: the program is a tool
// for live listening, never to be turned down for a call or a notification.
inline constexpr const char* kMediaRole = "production";

// New property lists; the caller frees them with pa_proplist_free.
pa_proplist* applicationProperties() noexcept;
pa_proplist* streamProperties(const char* mediaName) noexcept;

}  // namespace brimvale::pulse_identity
