#include "spectrum_controller.h"

#include <algorithm>

#include "audio_engine.h"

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
        choice.sentences.push_back("Last " + choice.items.back());
    }
    choice.countFirst = kMinWaterfallSeconds;
    choice.countStep = kSecondsStep;
    choice.countUnit = "s";
    choice.chosen = (seconds - kMinWaterfallSeconds) / kSecondsStep;
    return choice;
}

SpectrumChoice cancellerChoice(CancellerChoice inUse) {
    SpectrumChoice choice = listChoice(
        "cancellerChoice", "Hum boxes use the:", {"Standard canceller", "Tracking canceller"},
        {"Hum boxes use the standard canceller", "Hum boxes use the tracking canceller"});
    choice.chosen = int(std::find(std::begin(kCancellers), std::end(kCancellers), inUse) -
                        std::begin(kCancellers));
    return choice;
}

SpectrumChoice otherBuzzChoice() {
    return listChoice("otherBuzzChoice", "Other buzz:", {"Off", "Find it"},
                      {"Other buzz: off", "Other buzz: find it"});
}

}  // namespace

SpectrumController::SpectrumController(AudioEngine& engine)
    : engine_(engine), analysis_(std::make_unique<SpectrumAnalysis>()) {
    choices_ = {sourceChoice(), secondsChoice(seconds_), cancellerChoice(engine_.cancellerChoice()),
                otherBuzzChoice()};
    // The second buzz stays off unless chosen in this window.
    engine_.chooseOtherBuzz(0.0);
}

SpectrumController::~SpectrumController() { engine_.analysisTap().listen(false); }

void SpectrumController::OnShow() {
    AnalysisTap& tap = engine_.analysisTap();
    while (tap.next()) {
    }
    tap.listen(true);
}

void SpectrumController::OnHide() { engine_.analysisTap().listen(false); }

void SpectrumController::OnRefreshTimer() {
    analysis_->poll(engine_.analysisTap(), engine_.streamHealth() == StreamHealth::Flowing,
                    SpectrumAnalysis::Clock::now());
    if (const std::optional<double> found = analysis_->takeOtherBuzzFound()) {
        engine_.chooseOtherBuzz(*found);
    }
}

void SpectrumController::OnChoice(std::size_t choice, int item) {
    if (choice >= choices_.size()) return;
    SpectrumChoice& box = choices_[choice];
    if (item < 0 || item >= int(box.items.size())) return;
    box.chosen = item;
    switch (choice) {
        case kSourceChoice: channels_ = kSourceChannels[item]; break;
        case kSecondsChoice: seconds_ = box.countFirst + item * box.countStep; break;
        case kCancellerChoice: engine_.chooseCanceller(kCancellers[item]); break;
        case kOtherBuzzChoice:
            // Off at once; found afresh from the next seconds of input.
            engine_.chooseOtherBuzz(0.0);
            analysis_->findOtherBuzz(item == 1);
            break;
        default: break;
    }
}

void SpectrumController::OnCount(std::size_t choice, int value) {
    if (choice != kSecondsChoice) return;
    seconds_ = std::clamp(value, kMinWaterfallSeconds, kMaxWaterfallSeconds);
    SpectrumChoice& box = choices_[choice];
    box.chosen = (seconds_ - box.countFirst) / box.countStep;
}

SpectrumText SpectrumController::condition() const {
    return {"conditionLabel", {}, readout().conditionText, TextTone::Alarm};
}

std::vector<SpectrumText> SpectrumController::figures() const {
    const SpectrumReadout& r = readout();
    return {
        {"mainsLabel", "Mains:", r.mainsText, TextTone::Plain},
        {"hintLabel", {}, r.hintText, TextTone::Warning},
        {"humRemovedLabel", {}, r.humRemovedText, TextTone::Plain},
        {"guardLabel", {}, r.guardText, TextTone::Plain},
        {"otherBuzzLabel", {}, r.otherBuzzText, TextTone::Plain},
    };
}

}  // namespace brimvale
