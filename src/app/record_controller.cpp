/*
 * Turns the state of the choice boxes into recording settings and the recorder's state into lines
 * of text. Start builds the settings from the chosen items and hands them to the recorder; Start,
 * Stop and the timer all end in the same refresh, which rewrites the texts from a new status.
 * Choices and folder are frozen while recording, and the texts then describe the recorder's own
 * settings, not the boxes. Item numbers index fixed tables, so tables and box items must keep the
 * same order.
 */
#include "record_controller.h"

#include <cmath>
#include <cstdio>
#include <system_error>

#include "dsp/block.h"
#include "program_recorder.h"

namespace brimvale {
namespace {

// In the order of the items in channelsChoice(); settings() indexes this by the chosen item.
constexpr RecordedChannels kChannelItems[] = {RecordedChannels::Cleaned,
                                              RecordedChannels::InputAndCleaned};

std::string fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The recorder's words as a sentence of the window's.
std::string sentence(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text + ".";
}

// One item per entry of kFileMinuteChoices, in its order, so the chosen item is also the index of
// the minutes.
RecordChoice minutesChoice() {
    RecordChoice choice{"minutesChoice", "File length:", {}, RecordController::kDefaultMinutesItem};
    for (const int minutes : kFileMinuteChoices) {
        choice.items.push_back(minutes == 1      ? std::string("1 minute")
                               : minutes == 1440 ? std::string("1440 minutes (a day)")
                                                 : std::to_string(minutes) + " minutes");
    }
    return choice;
}

// Item 0 is FLAC when FLAC is available and WAV when it is not, so an item number has a meaning
// only together with flacAvailable_. Both settings() and showChoicesOf() check it.
RecordChoice formatChoice(bool flacAvailable) {
    if (!flacAvailable) return {"formatChoice", "Format:", {"WAV (Broadcast Wave)"}, 0};
    return {"formatChoice", "Format:", {"FLAC (lossless)", "WAV (Broadcast Wave)"}, 0};
}

RecordChoice channelsChoice() {
    return {"channelsChoice",
            "Record:",
            {"The cleaned sound", "Input (left) and cleaned sound (right)"},
            0};
}

RecordChoice eventsChoice() { return {"eventsChoice", "Event clips:", {"Off", "On"}, 0}; }

// The folder is shown and typed as UTF-8, whatever the system's own code page.
std::string utf8Of(const std::filesystem::path& path) {
    // u8string() yields char8_t, a type of its own, so the bytes are copied unchanged into a plain
    // string.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path pathOfUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

std::string lengthText(std::int64_t samples) {
    // Part seconds are dropped. For 3723 seconds: 3723 / 3600 is 1 h, 62 % 60 is 2 min and 3723 %
    // 60 is 3 s, giving "1 h 02 min 03 s".
    const std::int64_t seconds = samples / kSampleRate;
    const std::int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    char text[64];
    if (h > 0) {
        std::snprintf(text, sizeof text, "%lld h %02lld min %02lld s", static_cast<long long>(h),
                      static_cast<long long>(m), static_cast<long long>(s));
    } else if (m > 0) {
        std::snprintf(text, sizeof text, "%lld min %02lld s", static_cast<long long>(m),
                      static_cast<long long>(s));
    } else {
        std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(s));
    }
    return text;
}

std::string sizeText(std::uint64_t bytes) {
    // The unit is picked from the unrounded size: 1,500,000,000 bytes pass the 1e9 test and read
    // "1.5 GB".
    const double b = double(bytes);
    if (b >= 1e12) return fixed(b / 1e12, 2) + " TB";
    if (b >= 1e9) return fixed(b / 1e9, 1) + " GB";
    if (b >= 1e6) return fixed(b / 1e6, 0) + " MB";
    return fixed(b / 1e3, 0) + " kB";
}

double uncompressedBytesPerSecond(RecordedChannels channels) {
    return double(kSampleRate) * kBytesPerSample * channelCount(channels);
}

double hoursHeld(std::uint64_t freeBytes, double bytesPerSecond) {
    // A rate of zero gives no hours instead of a division by zero. 3.6e9 bytes at 100,000 a second
    // last 36,000 seconds, or 10 hours.
    return bytesPerSecond > 0.0 ? double(freeBytes) / bytesPerSecond / 3600.0 : 0.0;
}

bool freeSpaceOf(const std::filesystem::path& folder, std::uint64_t& freeBytes) {
    std::error_code ec;
    // Made absolute first, so that a relative folder also has parents to climb through.
    std::filesystem::path where = std::filesystem::absolute(folder, ec);
    if (ec) return false;
    while (!std::filesystem::exists(where, ec)) {
        // Only the root is left, and it does not exist either; without this test the loop would
        // never end, since the root is its own parent.
        if (!where.has_relative_path()) return false;
        where = where.parent_path();
    }
    const std::filesystem::space_info space = std::filesystem::space(where, ec);
    if (ec) return false;
    // The space this process may use, which can be less than all that is free. The output is
    // written on success only.
    freeBytes = space.available;
    return true;
}

RecordController::RecordController(ProgramRecorder& recorder, std::filesystem::path folder,
                                   bool flacAvailable)
    : recorder_(recorder), flacAvailable_(flacAvailable), folder_(utf8Of(folder)) {
    // Both lists are indexed by the Choice and TextLine enumerators, so their order must follow
    // those enums.
    choices_ = {minutesChoice(), formatChoice(flacAvailable), channelsChoice(), eventsChoice()};
    texts_ = {
        {"stateLabel", "Status:", {}, TextTone::Plain},
        {"fileLabel", "File:", {}, TextTone::Plain},
        {"spaceLabel", "Free space:", {}, TextTone::Plain},
        {"gapsLabel", "Gaps:", {}, TextTone::Plain},
        {"messageLabel", {}, {}, TextTone::Alarm},
    };
    // A window opened on a recording under way shows what it records.
    if (recorder_.recording()) showChoicesOf(recorder_.settings());
    // Fills the texts at once, so a view has something to draw before its first timer tick. It
    // reads choices_ and texts_, which must be complete by now.
    OnRefreshTimer();
}

void RecordController::showChoicesOf(const RecordingSettings& settings) {
    folder_ = utf8Of(settings.folder);
    for (int i = 0; i < int(std::size(kFileMinuteChoices)); ++i) {
        // A length that is not among the choices matches nothing and leaves the item as it was.
        if (kFileMinuteChoices[i] == settings.fileMinutes) choices_[kMinutesChoice].chosen = i;
    }
    choices_[kFormatChoice].chosen =
        flacAvailable_ && settings.format == RecordingFormat::Wav ? 1 : 0;
    choices_[kChannelsChoice].chosen =
        settings.channels == RecordedChannels::InputAndCleaned ? 1 : 0;
    choices_[kEventsChoice].chosen = settings.events.on ? 1 : 0;
}

void RecordController::OnChoice(std::size_t choice, int item) {
    // Refused changes are dropped silently. Because chosen only ever takes an item within the box,
    // settings() can index its tables without a check.
    if (choice >= choices_.size() || recording()) return;
    RecordChoice& box = choices_[choice];
    if (item < 0 || item >= int(box.items.size())) return;
    box.chosen = item;
}

void RecordController::OnFolder(std::string folder) {
    if (!recording()) folder_ = std::move(folder);
}

RecordingSettings RecordController::settings() const {
    RecordingSettings settings;
    settings.folder = pathOfUtf8(folder_);
    settings.fileMinutes = kFileMinuteChoices[choices_[kMinutesChoice].chosen];
    settings.format = flacAvailable_ && choices_[kFormatChoice].chosen == 0 ? RecordingFormat::Flac
                                                                            : RecordingFormat::Wav;
    settings.channels = kChannelItems[choices_[kChannelsChoice].chosen];
    settings.events.on = choices_[kEventsChoice].chosen == 1;
    return settings;
}

bool RecordController::recording() const { return recorder_.recording(); }

void RecordController::OnStart() {
    startProblem_.clear();
    if (folder_.empty()) {
        startProblem_ = "Cannot record: choose a folder for the recordings first.";
    } else if (const std::string problem = recorder_.start(settings()); !problem.empty()) {
        startProblem_ = "Cannot record: " + problem + ".";
    }
    OnRefreshTimer();
}

void RecordController::OnStop() {
    recorder_.stop("stopped from the Record window");
    OnRefreshTimer();
}

// Measures the rate from the current file's size on disk, and falls back to the uncompressed rate
// for WAV, with no file open, for a file still too short, or when its size is unreadable or zero.
// A file of 1,200,000 bytes holding 10 seconds gives 120,000 bytes a second. The flag measured
// tells the caller which of the two it got.
double RecordController::bytesPerSecondNow(const RecordingSettings& settings,
                                           const std::string& file, std::int64_t fileSamples,
                                           bool& measured) const {
    measured = false;
    const double uncompressed = uncompressedBytesPerSecond(settings.channels);
    if (settings.format != RecordingFormat::Flac || file.empty() ||
        fileSamples < std::int64_t(kMeasureSeconds) * kSampleRate) {
        return uncompressed;
    }
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(settings.folder / file, ec);
    if (ec || size == 0) return uncompressed;
    measured = true;
    return double(size) * kSampleRate / double(fileSamples);
}

void RecordController::OnRefreshTimer() {
    const RecorderStatus status = recorder_.status();
    const RecordingNotes notes = recorder_.notes();
    const bool on = status.recording;
    // While recording, the settings in use; otherwise what Start would take, so the free space
    // follows the folder and choices being edited.
    const RecordingSettings shown = on ? recorder_.settings() : settings();

    RecordText& state = texts_[kStateText];
    state.text = !on             ? "Not recording"
                 : status.paused ? "Paused: nothing is written until the folder can take it"
                                 : "Recording, files of " + std::to_string(shown.fileMinutes) +
                                       (shown.fileMinutes == 1 ? " minute" : " minutes") +
                                       " on whole UTC times";
    state.tone = on && status.paused ? TextTone::Alarm : TextTone::Plain;

    RecordText& file = texts_[kFileText];
    if (!on) {
        file.text.clear();
    } else {
        file.text = status.file.empty()
                        ? std::string("none open")
                        : status.file + ", " + lengthText(status.fileSamples) + " so far";
        if (status.filesClosed > 0) {
            file.text += "; " + std::to_string(status.filesClosed) +
                         (status.filesClosed == 1 ? " file finished" : " files finished");
        }
    }

    RecordText& space = texts_[kSpaceText];
    std::uint64_t freeBytes = 0;
    if (!freeSpaceOf(shown.folder, freeBytes)) {
        space.text = "cannot be read for this folder";
    } else {
        bool measured = false;
        const double rate = bytesPerSecondNow(shown, status.file, status.fileSamples, measured);
        const double hours = hoursHeld(freeBytes, rate);
        // FLAC before its rate is measured: the uncompressed rate is its most.
        const bool atLeast = shown.format == RecordingFormat::Flac && !measured;
        // 12.3 hours read "12 hours", 2.54 read "2.5 hours" and 0.5 reads "30 minutes".
        const std::string held = hours >= 10.0  ? fixed(hours, 0) + " hours"
                                 : hours >= 1.0 ? fixed(hours, 1) + " hours"
                                                : fixed(hours * 60.0, 0) + " minutes";
        space.text = sizeText(freeBytes) + ": " + (atLeast ? "at least " : "about ") + held +
                     " at " +
                     (measured ? "this rate" : sizeText(std::uint64_t(rate * 3600)) + " an hour");
    }
    // Judged at the uncompressed rate even when a lower FLAC rate has been measured, so the
    // warning comes early. A folder that cannot be read leaves freeBytes at 0 and the tone plain.
    space.tone =
        freeBytes > 0 && hoursHeld(freeBytes, uncompressedBytesPerSecond(shown.channels)) < 1.0
            ? TextTone::Warning
            : TextTone::Plain;

    RecordText& gaps = texts_[kGapsText];
    if (!on) {
        gaps.text.clear();
        gaps.tone = TextTone::Plain;
    } else {
        gaps.text = status.silentBlocks == 0 ? std::string("none")
                                             : lengthText(status.silentBlocks * kBlockSamples) +
                                                   " of silence where no sound came";
        if (!notes.streamGap.empty()) gaps.text += "; " + notes.streamGap;
        gaps.tone = notes.streamGap.empty() ? TextTone::Plain : TextTone::Warning;
    }

    RecordText& message = texts_[kMessageText];
    // One message at a time: a failed start comes before a pause, and a pause before a problem
    // with the log.
    message.text = !startProblem_.empty()       ? startProblem_
                   : on && !notes.pause.empty() ? sentence(notes.pause)
                   : on && !notes.logProblem.empty()
                       ? "The recordings go on, but " + notes.logProblem
                       : std::string();
    // Cleared only after it went into the message, so during a recording it shows until the next
    // refresh. While nothing records it stays until the next Start.
    if (!startProblem_.empty() && on) startProblem_.clear();
}

}  // namespace brimvale
