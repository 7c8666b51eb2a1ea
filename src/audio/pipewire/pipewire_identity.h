#pragma once
// How the program shows itself to PipeWire: the names of
// audio/stream_identity.h as property lists, for mixers, settings panels and
// patchbays, and for the session manager to remember per application and per
// stream which devices the user chose.

#include "audio/stream_identity.h"

struct pw_properties;

namespace brimvale::pipewire_identity {

// PipeWire's name for the role the pulse path calls "production": no ducking
// or corking policy acts on it.
inline constexpr const char* kMediaRole = "Production";

enum class Direction { Playback, Capture };

// New property lists, owned by the caller (or by the object given them).
pw_properties* applicationProperties() noexcept;
pw_properties* streamProperties(Direction direction) noexcept;

}  // namespace brimvale::pipewire_identity
