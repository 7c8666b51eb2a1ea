#pragma once
// Where recordings go unless the user names another folder, in the Record
// window and in brimvale-station alike: brimvale-recordings in the user's
// home folder (the profile folder on Windows).

#include <filesystem>

namespace brimvale {

std::filesystem::path defaultRecordingFolder();

}  // namespace brimvale
