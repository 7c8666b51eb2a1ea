#pragma once
// How the program shows itself to PipeWire: mixers, settings panels and
// patchbays list it by name with its icon, and the session manager remembers
// per application and per stream which devices the user chose. The names
// match the installed desktop entry (brimvale.desktop) and icon (brimvale),
// and the role is the one the pulse path gives its streams.

struct pw_properties;

namespace brimvale::pipewire_identity {

inline constexpr const char* kApplicationName = "Brimvale";
inline constexpr const char* kApplicationId = "brimvale";
inline constexpr const char* kIconName = "brimvale";
// PipeWire's name for the role the pulse path calls "production": no ducking
// or corking policy acts on it.
inline constexpr const char* kMediaRole = "Production";
inline constexpr const char* kPlaybackName = "Cleaned output";
inline constexpr const char* kCaptureName = "Input";

enum class Direction { Playback, Capture };

// New property lists, owned by the caller (or by the object given them).
pw_properties* applicationProperties() noexcept;
pw_properties* streamProperties(Direction direction) noexcept;

}  // namespace brimvale::pipewire_identity
