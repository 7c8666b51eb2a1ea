/*
 * Keeps the spectrum window's choice boxes and passes what they mean to the audio engine and the
 * analysis. Source and time span stay in this object for the view to read, while canceller and
 * second buzz go to the engine. The second buzz can be typed, or found by a search whose result
 * the refresh timer collects; both ways end in the same call, which tells engine and analysis the
 * same frequency. The engine's tap is listened to only between show and hide.
 */
#include "spectrum_controller.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "audio_engine.h"
#include "dsp/buzz_range.h"

namespace brimvale {
namespace {

// What each item of the source choice shows, in the order of its items.
const std::vector<SpectrumChannel> kSourceChannels[] = {
    {SpectrumChannel::Output},
    {SpectrumChannel::Input},
    {SpectrumChannel::Input, SpectrumChannel::Output},
};
// The canceller each item of the canceller choice runs.
constexpr CancellerChoice kCancellers[] = {CancellerChoice::Standard, CancellerChoice::Tracking};
// Also decides which item OnCount() marks for a value between two steps.
constexpr int kSecondsStep = 10;

SpectrumChoice listChoice(std::string_view name, std::string_view label,
                          std::vector<std::string> items, std::vector<std::string> sentences) {
    SpectrumChoice choice;
    choice.name = name;
    choice.label = label;
    choice.items = std::move(items);
    choice.sentences = std::move(sentences);
    return choice;
}

SpectrumChoice sourceChoice() {
    return listChoice("sourceChoice",
                      "Show:", {"Played (output)", "Heard (input)", "Both side by side"},
                      {"Show: played (output)", "Show: heard (input)", "Show: both side by side"});
}

SpectrumChoice secondsChoice(int seconds) {
    SpectrumChoice choice = listChoice("secondsChoice", "Last:", {}, {});
    for (int s = kMinWaterfallSeconds; s <= kMaxWaterfallSeconds; s += kSecondsStep) {
        choice.items.push_back(std::to_string(s) + " s");
        // Built from the item just added, so the item has to be pushed first.
        choice.sentences.push_back("Last " + choice.items.back());
    }
    choice.countFirst = kMinWaterfallSeconds;
    choice.countStep = kSecondsStep;
    choice.countUnit = "s";
    // The reverse of what OnChoice() computes: a span 20 seconds above the minimum is item 2.
    choice.chosen = (seconds - kMinWaterfallSeconds) / kSecondsStep;
    return choice;
}

SpectrumChoice cancellerChoice(CancellerChoice inUse) {
    SpectrumChoice choice = listChoice(
        "cancellerChoice", "Hum boxes use the:", {"Standard canceller", "Tracking canceller"},
        {"Hum boxes use the standard canceller", "Hum boxes use the tracking canceller"});
    // The item is the position in kCancellers, and OnChoice() indexes the same table, so the box's
    // items must keep its order.
    choice.chosen = int(std::find(std::begin(kCancellers), std::end(kCancellers), inUse) -
                        std::begin(kCancellers));
    return choice;
}

SpectrumChoice otherBuzzChoice() {
    SpectrumChoice choice =
        listChoice("otherBuzzChoice", "Other buzz:", {"Off", "Find it", "At"},
                   {"Other buzz: off", "Other buzz: find it", "Other buzz: at"});
    // Ties the text field to the "At" item.
    choice.fieldItem = SpectrumController::kOtherBuzzAt;
    choice.fieldName = "otherBuzzField";
    choice.fieldUnit = "Hz";
    return choice;
}

// A frequency as the chain holds it, to the millihertz, without trailing zeros.
std::string hertzText(double hz) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", hz);
    std::string_view shown = text;
    // Zeros are cut only back to the decimal point: "61.250" becomes "61.25", and "100.000"
    // becomes "100." and then, with the point removed, "100".
    shown = shown.substr(0, shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') shown.remove_suffix(1);
    return std::string(shown);
}

// The cast matters: a negative char, as in UTF-8 text, is outside what std::isspace accepts.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A frequency as a user types it: a decimal number, with a point or a comma,
// "Hz" after it or not; rounded to the millihertz the chain takes. Nothing
// for what is no number.
std::optional<double> typedFrequency(std::string_view text) {
    text = trimmed(text);
    // "50,5 Hz" loses its unit here and the space before it by the second trim, then becomes
    // "50.5" below.
    if (text.size() >= 2 &&
        std::tolower(static_cast<unsigned char>(text[text.size() - 2])) == 'h' &&
        std::tolower(static_cast<unsigned char>(text.back())) == 'z') {
        text = trimmed(text.substr(0, text.size() - 2));
    }
    std::string number(text);
    std::replace(number.begin(), number.end(), ',', '.');
    double hz = 0.0;
    const char* end = number.data() + number.size();
    // from_chars ignores the locale and knows only the point, hence the replacement above.
    // Requiring it to stop at the end rejects "50 x", and also "5e1", because the fixed format
    // takes no exponent. It does read "inf" and "nan", which isfinite() turns away.
    const auto [stop, error] = std::from_chars(number.data(), end, hz, std::chars_format::fixed);
    if (number.empty() || error != std::errc{} || stop != end || !std::isfinite(hz)) {
        return std::nullopt;
    }
    return std::round(hz * 1000.0) / 1000.0;
}

std::string rangeText() {
    return hertzText(kMinBuzzFrequency) + " to " + hertzText(kMaxBuzzFrequency) + " Hz";
}

}  // namespace

SpectrumController::SpectrumController(AudioEngine& engine)
    : engine_(engine), analysis_(std::make_unique<SpectrumAnalysis>()) {
    // OnChoice() and the field methods index this list by the choice constants, so the order must
    // match them.
    choices_ = {sourceChoice(), secondsChoice(seconds_), cancellerChoice(engine_.cancellerChoice()),
                otherBuzzChoice()};
    // A second buzz chosen in an earlier window runs on: shown as given at the
    // frequency the chain removes, whether it was found or typed.
    if (const double running = engine_.otherBuzzChoice(); running > 0.0) {
        SpectrumChoice& box = choices_[kOtherBuzzChoice];
        box.chosen = kOtherBuzzAt;
        box.fieldText = hertzText(running);
        analysis_->giveOtherBuzz(running);
    }
}

// The tap is reached through the engine and outlasts this object, so listening has to end here
// even without an OnHide().
SpectrumController::~SpectrumController() { engine_.analysisTap().listen(false); }

void SpectrumController::OnShow() {
    AnalysisTap& tap = engine_.analysisTap();
    // Empties what was left in the tap before listening starts, so that old sound does not show up
    // as new.
    while (tap.next()) {
    }
    tap.listen(true);
}

void SpectrumController::OnHide() { engine_.analysisTap().listen(false); }

// Returns true only when a search has just ended and the other buzz box was changed. No value
// means that there is no result yet; a value of zero means that nothing was found.
bool SpectrumController::OnRefreshTimer() {
    analysis_->poll(engine_.analysisTap(), engine_.streamHealth() == StreamHealth::Flowing,
                    SpectrumAnalysis::Clock::now());
    const std::optional<double> found = analysis_->takeOtherBuzzFound();
    if (!found) return false;
    // The search ends as what it found: the buzz at its frequency, to be
    // looked for afresh or changed by hand, or off when none stood out.
    SpectrumChoice& box = choices_[kOtherBuzzChoice];
    // Drops a pending edit, so that leaving the field later does not put it in place of the
    // search's result.
    fieldEdited_ = false;
    if (*found > 0.0) {
        // Rounded as the field shows it, so the engine removes exactly the frequency on display.
        const double hz = std::round(*found * 1000.0) / 1000.0;
        box.chosen = kOtherBuzzAt;
        box.fieldText = hertzText(hz);
        chooseOtherBuzzAt(hz);
    } else {
        box.chosen = kOtherBuzzOff;
        engine_.chooseOtherBuzz(0.0);
    }
    return true;
}

// The engine removes the buzz and the analysis is told of it; both must get the same frequency, so
// every accepted one goes through here.
void SpectrumController::chooseOtherBuzzAt(double fundamental) {
    engine_.chooseOtherBuzz(fundamental);
    analysis_->giveOtherBuzz(fundamental);
}

// Takes the field's text as the frequency if it can. A good entry also switches the box to "At",
// whatever was chosen before, and rewrites the field in its rounded form. A bad one only sets a
// message and leaves the engine alone.
void SpectrumController::takeOtherBuzzField() {
    SpectrumChoice& box = choices_[kOtherBuzzChoice];
    fieldEdited_ = false;
    const std::optional<double> hz = typedFrequency(box.fieldText);
    // Tested before the parse result, because an empty field is no number either and has its own
    // message.
    if (trimmed(box.fieldText).empty()) {
        fieldMessage_ = "Other buzz: type its frequency, from " + rangeText();
    } else if (!hz) {
        fieldMessage_ = "Other buzz: \"" + std::string(trimmed(box.fieldText)) +
                        "\" is not a frequency: type one from " + rangeText() + "; nothing changed";
    } else if (!(*hz >= kMinBuzzFrequency && *hz <= kMaxBuzzFrequency)) {
        fieldMessage_ = "Other buzz: \"" + std::string(trimmed(box.fieldText)) + "\" is not from " +
                        rangeText() + "; nothing changed";
    } else {
        fieldMessage_.clear();
        box.chosen = kOtherBuzzAt;
        box.fieldText = hertzText(*hz);
        chooseOtherBuzzAt(*hz);
    }
}

void SpectrumController::OnChoice(std::size_t choice, int item) {
    if (choice >= choices_.size()) return;
    SpectrumChoice& box = choices_[choice];
    // The item indexes the tables below, so it has to be in range before the switch.
    if (item < 0 || item >= int(box.items.size())) return;
    box.chosen = item;
    switch (choice) {
        case kSourceChoice: channels_ = kSourceChannels[item]; break;
        case kSecondsChoice: seconds_ = box.countFirst + item * box.countStep; break;
        case kCancellerChoice: engine_.chooseCanceller(kCancellers[item]); break;
        case kOtherBuzzChoice:
            // Removes an earlier complaint first; takeOtherBuzzField() may then set a new one.
            fieldMessage_.clear();
            if (item == kOtherBuzzAt) {
                takeOtherBuzzField();
            } else if (item == kOtherBuzzFind) {
                // Looked for afresh in the next seconds of input; a buzz
                // already removed stays removed until the search ends.
                analysis_->findOtherBuzz(true);
            } else {
                engine_.chooseOtherBuzz(0.0);
                // Off ends a search under way as well, or its result would switch the removal on
                // again.
                analysis_->findOtherBuzz(false);
            }
            break;
        default: break;
    }
}

void SpectrumController::OnFieldEdit(std::size_t choice, std::string_view text) {
    // Text equal to what is stored is no edit, so a view that writes the field from this state
    // does not mark it as changed.
    if (choice != kOtherBuzzChoice || text == choices_[choice].fieldText) return;
    choices_[choice].fieldText = std::string(text);
    fieldEdited_ = true;
}

void SpectrumController::OnFieldEnter(std::size_t choice) {
    if (choice == kOtherBuzzChoice) takeOtherBuzzField();
}

void SpectrumController::OnFieldLeave(std::size_t choice) {
    // Merely passing through the field must not choose "At"; only an edit not yet taken does.
    // Enter takes the text in either case.
    if (choice == kOtherBuzzChoice && fieldEdited_) takeOtherBuzzField();
}

void SpectrumController::OnCount(std::size_t choice, int value) {
    if (choice != kSecondsChoice) return;
    // The exact value is kept, while the box marks the item at or below it: 25 seconds above the
    // minimum gives 25 / 10, item 2.
    seconds_ = std::clamp(value, kMinWaterfallSeconds, kMaxWaterfallSeconds);
    SpectrumChoice& box = choices_[choice];
    box.chosen = (seconds_ - box.countFirst) / box.countStep;
}

SpectrumText SpectrumController::condition() const {
    return {"conditionLabel", {}, readout().conditionText, TextTone::Alarm};
}

std::vector<SpectrumText> SpectrumController::figures() const {
    const SpectrumReadout& r = readout();
    // Each line is returned even when its text is empty, so the entries keep their places from
    // call to call.
    return {
        {"mainsLabel", "Mains:", r.mainsText, TextTone::Plain},
        {"hintLabel", {}, r.hintText, TextTone::Warning},
        {"humRemovedLabel", {}, r.humRemovedText, TextTone::Plain},
        {"guardLabel", {}, r.guardText, TextTone::Plain},
        {"otherBuzzLabel", {}, r.otherBuzzText, TextTone::Plain},
        {"otherBuzzFieldLabel", {}, fieldMessage_, TextTone::Warning},
    };
}

}  // namespace brimvale
