#pragma once
// How the program shows itself to the sound server: mixers list it by name
// with its icon, and the server remembers per application and per stream
// which devices the user chose. The names match the installed desktop entry
// (brimvale.desktop) and icon (brimvale).

struct pa_proplist;

namespace brimvale::pulse_identity {

inline constexpr const char* kApplicationName = "Brimvale";
inline constexpr const char* kApplicationId = "brimvale";
inline constexpr const char* kIconName = "brimvale";
// A role that no ducking or corking policy acts on: the program is a tool
// for live listening, never to be turned down for a call or a notification.
inline constexpr const char* kMediaRole = "production";
inline constexpr const char* kPlaybackName = "Cleaned output";
inline constexpr const char* kCaptureName = "Input";

// New property lists; the caller frees them with pa_proplist_free.
pa_proplist* applicationProperties() noexcept;
pa_proplist* streamProperties(const char* mediaName) noexcept;

}  // namespace brimvale::pulse_identity
