/*
 * Takes the home folder from the environment; when that is unset or empty, the result is relative
 * to the working directory.
 */
#include "default_recording_folder.h"

#include <cstdlib>

namespace brimvale {

std::filesystem::path defaultRecordingFolder() {
#ifdef _WIN32
    const char* home = std::getenv("USERPROFILE");
#else
    const char* home = std::getenv("HOME");
#endif
    if (home == nullptr || *home == '\0') return "brimvale-recordings";
    return std::filesystem::path(home) / "brimvale-recordings";
}

}  // namespace brimvale
