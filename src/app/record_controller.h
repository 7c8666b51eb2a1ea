#pragma once
// The Record window's behaviour, whatever toolkit draws it: the folder, the
// choices and what each item means, Start and Stop, and on a timer what the
// recorder is doing: the current file and its length so far, the free space
// and how many hours it holds at this rate, gaps and pauses, and a clear
// message on a fault. A view builds one box per entry of choices(), a field
// for the folder, the two buttons and a label per entry of texts(), reports
// each change and draws what it is handed. User-interface thread only; the
// recorder's state is read as a snapshot, so the window never waits on the
// disk or the sound.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "default_recording_folder.h"
#include "record/recording_settings.h"
#include "spectrum_controller.h"

namespace brimvale {

class ProgramRecorder;

// One choice box, as the spectrum window's: a view with room for the label
// shows label and items.
struct RecordChoice {
    std::string_view name;  // the box's object name
    std::string_view label;
    std::vector<std::string> items;
    int chosen = 0;
};

// One line about the recording; a view may leave out one that is empty.
struct RecordText {
    std::string_view name;     // the label's object name
    std::string_view caption;  // shown before the text; may be empty
    std::string text;
    TextTone tone = TextTone::Plain;
};

// "1 h 02 min 03 s", "12 min 04 s", "7 s": a length of samples at the sample rate.
std::string lengthText(std::int64_t samples);
// "120.5 GB", "850 MB", "12 kB": decimal units, as disks are sold.
std::string sizeText(std::uint64_t bytes);
// What recording costs a second on the disk uncompressed: WAV exactly, FLAC at most.
double uncompressedBytesPerSecond(RecordedChannels channels);
// How many hours freeBytes holds at bytesPerSecond.
double hoursHeld(std::uint64_t freeBytes, double bytesPerSecond);
// The free space of folder, or of the nearest folder above it that exists
// (where it will be made); false when none can be read.
bool freeSpaceOf(const std::filesystem::path& folder, std::uint64_t& freeBytes);

class RecordController {
public:
    static constexpr int kRefreshMs = 1000;
    // A file's rate is measured once it holds this many seconds; before, the
    // uncompressed rate stands in.
    static constexpr int kMeasureSeconds = 10;
    static constexpr int kDefaultMinutesItem = 5;  // 60 minutes

    enum Choice : std::size_t {
        kMinutesChoice,
        kFormatChoice,
        kChannelsChoice,
        kEventsChoice,
        kChoiceCount
    };
    enum TextLine : std::size_t {
        kStateText,
        kFileText,
        kSpaceText,
        kGapsText,
        kMessageText,
        kTextCount
    };

    // The recorder must outlive the controller. flacAvailable: whether this
    // build writes FLAC; without it WAV is the only format offered.
    RecordController(ProgramRecorder& recorder, std::filesystem::path folder,
                     bool flacAvailable = kFlacRecording);

    const std::vector<RecordChoice>& choices() const noexcept { return choices_; }
    void OnChoice(std::size_t choice, int item);
    const std::string& folder() const noexcept { return folder_; }
    void OnFolder(std::string folder);

    void OnStart();
    void OnStop();
    // On the view's timer: the recorder's state into the texts.
    void OnRefreshTimer();

    // What the view enables: the choices and the folder only while not recording.
    bool recording() const;
    bool canChange() const { return !recording(); }
    bool canStart() const { return !recording(); }
    bool canStop() const { return recording(); }

    // What would be recorded by Start now.
    RecordingSettings settings() const;

    // The lines under the controls, in order (TextLine).
    const std::vector<RecordText>& texts() const noexcept { return texts_; }

private:
    void showChoicesOf(const RecordingSettings& settings);
    double bytesPerSecondNow(const RecordingSettings& settings, const std::string& file,
                             std::int64_t fileSamples, bool& measured) const;

    ProgramRecorder& recorder_;
    bool flacAvailable_;
    std::string folder_;
    std::vector<RecordChoice> choices_;
    std::vector<RecordText> texts_;
    std::string startProblem_;
};

}  // namespace brimvale
