#pragma once
// How the program shows itself to a sound server, whichever protocol it
// speaks: mixers list it by name with its icon, and the server remembers per
// application and per stream which devices the user chose. The names match
// the installed desktop entry (brimvale.desktop) and icon (brimvale). Each
// server's client spells the media role in its own words.

namespace brimvale::stream_identity {

inline constexpr const char* kApplicationName = "Brimvale";
inline constexpr const char* kApplicationId = "brimvale";
inline constexpr const char* kIconName = "brimvale";
inline constexpr const char* kPlaybackName = "Cleaned output";
inline constexpr const char* kCaptureName = "Input";

}  // namespace brimvale::stream_identity
