#pragma once
// The spectrum window's behaviour, whatever toolkit draws it: its choices and
// what each item means, the listen protocol on the engine's tap, the refresh
// that drains the tap into the analysis, and the texts it shows. A view
// builds one box per entry of choices() alike (and a field where one has
// one), reports each pick and each edit, runs the refresh on a timer of
// kRefreshMs and draws the picture from spectrum_layout.h. User-interface
// thread only.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spectrum_analysis.h"

namespace brimvale {

class AudioEngine;

// One choice box. A view with room for a label shows label and items; one
// without shows the sentences, which say the same alone.
struct SpectrumChoice {
    std::string_view name;  // the box's object name
    std::string_view label;
    std::vector<std::string> items;
    std::vector<std::string> sentences;
    int chosen = 0;
    // Where the items count countStep at a time from countFirst (a unit of
    // countUnit), a view may offer a number box instead; 0 for a plain list.
    int countFirst = 0;
    int countStep = 0;
    std::string_view countUnit;
    // A text field beside the box, where item fieldItem takes its value from
    // what is typed (-1: no field): a view shows fieldText in it and
    // fieldUnit after it, and reports each edit, Enter, and leaving the field.
    int fieldItem = -1;
    std::string_view fieldName;
    std::string fieldText;
    std::string_view fieldUnit;
};

// One line of text about the sound; a view may leave out one that is empty.
enum class TextTone { Plain, Warning, Alarm };
struct SpectrumText {
    std::string_view name;     // the label's object name
    std::string_view caption;  // shown before the text; may be empty
    std::string text;
    TextTone tone = TextTone::Plain;
};

class SpectrumController {
public:
    static constexpr int kRefreshMs = 100;
    static constexpr int kDefaultSeconds = 20;

    // The choices, in the order the views show them.
    enum Choice : std::size_t {
        kSourceChoice,
        kSecondsChoice,
        kCancellerChoice,
        kOtherBuzzChoice,
        kChoiceCount
    };
    // The items of the other-buzz choice: off, found in the input, or at the
    // frequency typed in its field.
    enum OtherBuzzItem : int { kOtherBuzzOff, kOtherBuzzFind, kOtherBuzzAt };

    // The engine must outlive the controller. A second buzz the chain already
    // removes (from an earlier window) is taken up as chosen at its frequency.
    explicit SpectrumController(AudioEngine& engine);
    // Stops listening, so no block is queued for a window that is gone.
    ~SpectrumController();
    SpectrumController(const SpectrumController&) = delete;
    SpectrumController& operator=(const SpectrumController&) = delete;

    // The window is shown: what the tap holds from an earlier window belongs
    // to another time and is dropped, then the tap is listened to.
    void OnShow();
    // The window is hidden or closed: the tap is no longer listened to.
    void OnHide();
    // On the view's timer: every block the tap holds into the analysis; a
    // second buzz found is handed to the engine. True when a choice changed
    // by itself (a search for the second buzz ended): the view shows the
    // choices again.
    bool OnRefreshTimer();

    const std::vector<SpectrumChoice>& choices() const noexcept { return choices_; }
    // The user picked item of a choice box.
    void OnChoice(std::size_t choice, int item);
    // The user set a count choice's number box to value.
    void OnCount(std::size_t choice, int value);
    // The user changed the text of a choice's field.
    void OnFieldEdit(std::size_t choice, std::string_view text);
    // The user pressed Enter in a choice's field: its text is taken, or a
    // message says why not and nothing changes. A view then shows the choice's
    // item and field text as they are now.
    void OnFieldEnter(std::size_t choice);
    // The user left a choice's field: its text is taken as at Enter if it was
    // edited since it was last taken.
    void OnFieldLeave(std::size_t choice);

    // What the picture shows: the channels side by side, the last seconds.
    const std::vector<SpectrumChannel>& channels() const noexcept { return channels_; }
    int seconds() const noexcept { return seconds_; }
    SpectrumAnalysis& analysis() noexcept { return *analysis_; }
    const SpectrumReadout& readout() const noexcept { return analysis_->readout(); }

    // The input's condition, above the picture: empty when the input is fine.
    SpectrumText condition() const;
    // The figures under the picture, in order.
    std::vector<SpectrumText> figures() const;

private:
    // The frequency typed in the other-buzz field to the chain, or a message.
    void takeOtherBuzzField();
    void chooseOtherBuzzAt(double fundamental);

    AudioEngine& engine_;
    std::unique_ptr<SpectrumAnalysis> analysis_;
    std::vector<SpectrumChoice> choices_;
    std::vector<SpectrumChannel> channels_{SpectrumChannel::Output};
    int seconds_ = kDefaultSeconds;
    bool fieldEdited_ = false;  // the other-buzz field, since its text was last taken
    std::string fieldMessage_;  // why the text typed there was not taken
};

}  // namespace brimvale
