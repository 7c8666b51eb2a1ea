#pragma once
// One recording file being written, behind an interface so that tests can
// make the disk fail at a chosen moment. Used by the recorder's writer thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "dsp/block.h"
#include "recording_settings.h"

namespace brimvale {

class SoundFileWriter {
public:
    virtual ~SoundFileWriter() = default;

    // Creates the file, never replacing one that exists, tagged with the UTC
    // time of its first sample. False, with error(), when it could not.
    virtual bool open(const std::filesystem::path& path, RecordingFormat format, int channels,
                      std::int64_t startUtcMicros) = 0;
    // Appends whole frames (channels interleaved). False, with error(), when
    // not all could be written; the file then holds what was written before.
    virtual bool write(const Sample* frames, std::int64_t frameCount) = 0;
    // Makes what was written survive a crash or a power cut: the header (where
    // the format has one that counts) agrees with the data, and both are on the disk.
    virtual void secure() = 0;
    // Closes the file with its header agreeing with the data it holds; returns
    // the frames it holds. Harmless when nothing is open.
    virtual std::int64_t close() = 0;
    virtual const std::string& error() const = 0;
};

// The writer of the real files. Through libsndfile: FLAC carrying its start
// in its comments, or Broadcast Wave with its bext chunk.
std::unique_ptr<SoundFileWriter> makeSndfileWriter();
// This build's: libsndfile's on Linux, Broadcast Wave through the system's
// file API on Windows.
std::unique_ptr<SoundFileWriter> makeRecordingFileWriter();

}  // namespace brimvale
