// The spectrum window's behaviour and picture without any toolkit: the
// controller on the simulated sound card, and the layout's axes and meter.

#include "spectrum_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/simulated/simulated_device.h"
#include "audio_engine.h"
#include "spectrum_layout.h"
#include "test_signals.h"

namespace brimvale {
namespace {

// Checks the spectrum window's logic by calling the controller as a view would and reading back
// its choices, texts and the engine's settings. Sound played on the simulated device reaches the
// controller through the engine's analysis tap, which queues blocks only while something listens
// and is emptied by the refresh timer. The canceller and the second buzz are held by the engine,
// so they outlive a controller, and a new one must show them as they stand. The layout tests at
// the end need no engine: they turn sizes and readouts into offsets, labels and colours.
class SpectrumControllerTest : public ::testing::Test {
protected:
    // start() answers with an error text, so an empty string means the engine runs; a failure here
    // skips the test body.
    void SetUp() override { ASSERT_EQ(engine->start(), ""); }
    void TearDown() override { engine->stop(); }

    // Counting takes the blocks out of the tap, so a second call without new sound gives 0.
    std::size_t queuedBlocks() {
        std::size_t count = 0;
        while (engine->analysisTap().next()) ++count;
        return count;
    }

    // Declared before the engine that is created on it: members are destroyed in reverse order, so
    // the engine goes first and the device is still there for it.
    SimulatedDevice device;
    std::unique_ptr<AudioEngine> engine = AudioEngine::create(device);
};

TEST_F(SpectrumControllerTest, OffersEveryChoiceToBothKindsOfViewWithTheDefaultsChosen) {
    SpectrumController controller(*engine);
    const std::vector<SpectrumChoice>& choices = controller.choices();
    // One entry for each constant, which is what lets the tests use the constants as indexes into
    // the list.
    ASSERT_EQ(choices.size(), std::size_t{SpectrumController::kChoiceCount});
    for (const SpectrumChoice& choice : choices) {
        SCOPED_TRACE(choice.name);
        EXPECT_FALSE(choice.label.empty());
        // Every item has a sentence as well as its short text, for the view that shows no label
        // beside it: "10 s" in one list goes with "Last 10 s" in the other.
        EXPECT_EQ(choice.sentences.size(), choice.items.size());
        EXPECT_GE(choice.chosen, 0);
        EXPECT_LT(choice.chosen, int(choice.items.size()));
    }
    EXPECT_EQ(choices[SpectrumController::kSourceChoice].sentences[0], "Show: played (output)");
    EXPECT_EQ(choices[SpectrumController::kSecondsChoice].items.front(), "10 s");
    EXPECT_EQ(choices[SpectrumController::kSecondsChoice].sentences.back(), "Last 60 s");
    // Items run from 10 s at index 0 to 60 s at index 5, so index 1 is the 20 s that seconds()
    // reports below.
    EXPECT_EQ(choices[SpectrumController::kSecondsChoice].chosen, 1);
    EXPECT_EQ(choices[SpectrumController::kCancellerChoice].chosen, 0);
    const SpectrumChoice& otherBuzz = choices[SpectrumController::kOtherBuzzChoice];
    EXPECT_EQ(otherBuzz.items, (std::vector<std::string>{"Off", "Find it", "At"}));
    EXPECT_EQ(otherBuzz.chosen, SpectrumController::kOtherBuzzOff);
    // fieldItem is the index of the item that has a text field beside it; -1 marks a choice
    // without one.
    EXPECT_EQ(otherBuzz.fieldItem, SpectrumController::kOtherBuzzAt);
    EXPECT_EQ(otherBuzz.fieldText, "");
    EXPECT_EQ(otherBuzz.fieldUnit, "Hz");
    for (const SpectrumChoice& choice : choices) {
        // Comparing addresses works because otherBuzz refers to an element of this same list, not
        // to a copy.
        if (&choice != &otherBuzz) {
            EXPECT_EQ(choice.fieldItem, -1) << choice.name;
        }
    }
    EXPECT_EQ(controller.channels(), std::vector<SpectrumChannel>{SpectrumChannel::Output});
    EXPECT_EQ(controller.seconds(), 20);

    // A window opened after the canceller was changed shows the one in use.
    engine->chooseCanceller(CancellerChoice::Tracking);
    // The controller made here is new, so index 1 can only come from the engine's own setting.
    EXPECT_EQ(SpectrumController(*engine).choices()[SpectrumController::kCancellerChoice].chosen,
              1);
}

TEST_F(SpectrumControllerTest, EachItemMeansWhatItSays) {
    using Channels = std::vector<SpectrumChannel>;
    constexpr auto kSource = SpectrumController::kSourceChoice;
    constexpr auto kSeconds = SpectrumController::kSecondsChoice;
    constexpr auto kCanceller = SpectrumController::kCancellerChoice;
    // Each row gives one call and the whole state expected after it. The rows share one
    // controller, so their order matters: the 60 s chosen in the fifth row is still expected in
    // all the later ones.
    const struct {
        std::size_t choice;
        int item;
        Channels channels;
        int seconds;
        CancellerChoice canceller;
    } cases[] = {
        {kSource, 1, {SpectrumChannel::Input}, 20, CancellerChoice::Standard},
        {kSource,
         2,
         {SpectrumChannel::Input, SpectrumChannel::Output},
         20,
         CancellerChoice::Standard},
        {kSource, 0, {SpectrumChannel::Output}, 20, CancellerChoice::Standard},
        {kSeconds, 0, {SpectrumChannel::Output}, 10, CancellerChoice::Standard},
        {kSeconds, 5, {SpectrumChannel::Output}, 60, CancellerChoice::Standard},
        {kCanceller, 1, {SpectrumChannel::Output}, 60, CancellerChoice::Tracking},
        {kCanceller, 0, {SpectrumChannel::Output}, 60, CancellerChoice::Standard},
        // Out of range: nothing changes.
        {kSource, 3, {SpectrumChannel::Output}, 60, CancellerChoice::Standard},
        {kCanceller, -1, {SpectrumChannel::Output}, 60, CancellerChoice::Standard},
        {SpectrumController::kChoiceCount,
         0,
         {SpectrumChannel::Output},
         60,
         CancellerChoice::Standard},
    };
    SpectrumController controller(*engine);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "choice " << c.choice << ", item " << c.item);
        controller.OnChoice(c.choice, c.item);
        EXPECT_EQ(controller.channels(), c.channels);
        EXPECT_EQ(controller.seconds(), c.seconds);
        EXPECT_EQ(engine->cancellerChoice(), c.canceller);
        // The last three rows name an item or a choice that does not exist. The choice is tested
        // first, so that the list is not read past its end when the item is looked at.
        if (c.choice < controller.choices().size() && c.item >= 0 &&
            c.item < int(controller.choices()[c.choice].items.size())) {
            EXPECT_EQ(controller.choices()[c.choice].chosen, c.item);
        }
    }
}

TEST_F(SpectrumControllerTest, TakesAnyNumberOfSecondsWithinTheWaterfall) {
    SpectrumController controller(*engine);
    // The count is held between 10 and 60: 5 becomes 10 and 300 becomes 60. A value between two
    // items is kept as it is, so 35 gives 35 seconds while the 30 s item, index 2, is shown as
    // chosen.
    const struct {
        int value;
        int seconds;
        int chosen;
    } cases[] = {{35, 35, 2}, {5, 10, 0}, {300, 60, 5}, {60, 60, 5}};
    for (const auto& c : cases) {
        controller.OnCount(SpectrumController::kSecondsChoice, c.value);
        EXPECT_EQ(controller.seconds(), c.seconds) << c.value;
        EXPECT_EQ(controller.choices()[SpectrumController::kSecondsChoice].chosen, c.chosen);
    }
    // A count means nothing for the source choice. Taken as an item, 2 would have switched to both
    // channels.
    controller.OnCount(SpectrumController::kSourceChoice, 2);
    EXPECT_EQ(controller.channels(), std::vector<SpectrumChannel>{SpectrumChannel::Output});
}

TEST_F(SpectrumControllerTest, ListensOnlyWhileShownAndDropsWhatAnEarlierWindowLeft) {
    AnalysisTap& tap = engine->analysisTap();
    {
        // The inner scope destroys the controller before the last check, which looks at the tap
        // after it has gone.
        SpectrumController controller(*engine);
        // Making a controller is not enough to listen; only OnShow starts it.
        EXPECT_FALSE(tap.listening());
        // Blocks an earlier window left behind.
        tap.listen(true);
        // The tap is switched on directly here, so five blocks are queued that this controller
        // never asked for.
        device.advance(5);
        tap.listen(false);

        controller.OnShow();
        EXPECT_TRUE(tap.listening());
        // Checked before any new sound is played, so a block found here could only be an old one.
        EXPECT_EQ(queuedBlocks(), 0u) << "the earlier window's blocks were not dropped";
        device.advance(5);
        controller.OnRefreshTimer();
        EXPECT_EQ(queuedBlocks(), 0u) << "the refresh left blocks in the tap";

        controller.OnHide();
        EXPECT_FALSE(tap.listening());
        // Sound goes on while the window is hidden, but nothing may pile up in the tap.
        device.advance(3);
        EXPECT_EQ(queuedBlocks(), 0u);
        // Shown again and not hidden, so that the destructor is what has to stop the listening.
        controller.OnShow();
    }
    EXPECT_FALSE(tap.listening()) << "a window that is gone still listens";
}

TEST_F(SpectrumControllerTest, SaysWhatItHearsInTheTextsOfTheWindow) {
    SpectrumController controller(*engine);
    controller.OnShow();
    // Two seconds of sound, a block at a time, with a refresh after every fourth block (i = 3, 7,
    // 11 and so on), much as a window's timer would fall between blocks.
    for (int i = 0; i < 2 * kBlocksPerSecond; ++i) {
        device.advance(1);
        if (i % 4 == 3) controller.OnRefreshTimer();
    }
    // Takes in whatever blocks came after the last fourth one.
    controller.OnRefreshTimer();

    const SpectrumText condition = controller.condition();
    // No capture source is set on the device in this test, and the input is judged silent, which
    // counts as an alarm.
    EXPECT_EQ(condition.text, conditionText(InputCondition::Silent));
    EXPECT_EQ(condition.tone, TextTone::Alarm);
    const std::vector<SpectrumText> figures = controller.figures();
    ASSERT_EQ(figures.size(), 6u);
    EXPECT_EQ(figures[0].caption, "Mains:");
    EXPECT_EQ(figures[0].text, "No mains hum found in the input");
    // The hint keeps its line and its warning tone even when it has nothing to say, so the number
    // and order of the lines stay the same.
    EXPECT_EQ(figures[1].tone, TextTone::Warning) << "the hint stands out";
    EXPECT_EQ(figures[1].text, "");
}

// A display's buzz: 40 harmonics, to 3 kHz at 75 Hz, falling gently.
std::vector<std::pair<int, double>> displayBuzz() {
    std::vector<std::pair<int, double>> harmonics;
    // Each pair is a harmonic's number and its strength, which falls with the square root of the
    // number: 800 for the first, 400 for the fourth, about 126 for the fortieth.
    for (int h = 1; h <= 40; ++h) harmonics.emplace_back(h, 800.0 / std::sqrt(double(h)));
    return harmonics;
}

// The second buzz is off until chosen; once chosen, the fundamental found in
// the next seconds of input goes to the signal chain, and the choice shows it
// as given at that frequency, or off when none stood out. It stays when the
// window closes: a window opened later shows it so, and only a choice of the
// user's changes it.
TEST_F(SpectrumControllerTest, HandsTheSecondBuzzFoundToTheChainAndKeepsItAcrossWindows) {
    constexpr auto kOtherBuzz = SpectrumController::kOtherBuzzChoice;
    // The place of the second buzz's line among the figures.
    constexpr auto kOtherBuzzLine = 4;
    auto controller = std::make_unique<SpectrumController>(*engine);
    // As many samples as one whole search takes, so a single feed() carries a search to its end.
    const std::size_t count = std::size_t(OtherBuzzSearch::kSeconds) * kSampleRate;
    const std::vector<Sample> buzz =
        test::mix(test::hum(count, 75.02, displayBuzz()), test::noise(count, 5, 300));
    // Seconds of sound as the window would take them; true when the choices
    // changed by themselves.
    const auto feed = [&](const std::vector<Sample>& sound) {
        TappedBlock block;
        block.mode = ProcessingMode::HumNull60;
        for (std::size_t at = 0; at + kBlockSamples <= count; at += kBlockSamples) {
            std::copy_n(&sound[at], kBlockSamples, block.input.begin());
            block.output = block.input;
            // Each block carries the frequency the engine has in use at that moment, so the
            // analysis knows what was being removed while it was heard.
            block.otherBuzzHz = engine->otherBuzzChoice();
            controller->analysis().addBlock(block);
        }
        // In this test the answer is true just when a search has ended and the choice moved by
        // itself from "Find it" to "At" or "Off".
        const bool changed = controller->OnRefreshTimer();
        controller->analysis().update(true, true);
        return changed;
    };
    // Looks the choice up afresh on each call, since the controller is replaced several times and
    // a kept reference would point into a destroyed one.
    const auto box = [&]() -> const SpectrumChoice& { return controller->choices()[kOtherBuzz]; };
    // The buzz is plainly there, but with the choice off no search runs and nothing is handed on.
    EXPECT_FALSE(feed(buzz));
    EXPECT_EQ(engine->otherBuzzChoice(), 0.0) << "not chosen";
    EXPECT_EQ(controller->figures()[kOtherBuzzLine].text, "Other buzz: off");

    controller->OnChoice(kOtherBuzz, SpectrumController::kOtherBuzzFind);
    EXPECT_EQ(box().chosen, SpectrumController::kOtherBuzzFind);
    EXPECT_TRUE(feed(buzz));
    EXPECT_NEAR(engine->otherBuzzChoice(), 75.02, 0.01);
    EXPECT_EQ(box().chosen, SpectrumController::kOtherBuzzAt);
    // An exact comparison: the text in the field must read back as the very number the engine
    // uses, so a found frequency has to be one that the field can write out in full.
    EXPECT_EQ(std::stod(box().fieldText), engine->otherBuzzChoice()) << box().fieldText;
    const std::string found = box().fieldText;

    // The window closes and opens again.
    controller.reset();
    EXPECT_NEAR(engine->otherBuzzChoice(), 75.02, 0.01) << "closing the window switched it off";
    controller = std::make_unique<SpectrumController>(*engine);
    EXPECT_EQ(box().chosen, SpectrumController::kOtherBuzzAt);
    EXPECT_EQ(box().fieldText, found);
    EXPECT_NEAR(engine->otherBuzzChoice(), 75.02, 0.01) << "opening the window switched it off";
    // With "At" shown, the same buzz starts no new search, so the choice does not move.
    EXPECT_FALSE(feed(buzz));
    // rfind from position 0 finds the text only at the very start, so this checks the beginning of
    // the line and leaves the rest, which depends on the measurement, open.
    EXPECT_EQ(controller->figures()[kOtherBuzzLine].text.rfind("Other buzz: 75.02 Hz, ", 0), 0u)
        << controller->figures()[kOtherBuzzLine].text;

    // Looking afresh keeps the buzz removed until the search ends.
    engine->chooseOtherBuzz(70.0);
    controller = std::make_unique<SpectrumController>(*engine);
    // A whole number is written without decimals.
    EXPECT_EQ(box().fieldText, "70");
    controller->OnChoice(kOtherBuzz, SpectrumController::kOtherBuzzFind);
    EXPECT_EQ(engine->otherBuzzChoice(), 70.0);
    EXPECT_TRUE(feed(buzz));
    EXPECT_NEAR(engine->otherBuzzChoice(), 75.02, 0.01);

    // A search in which none stands out ends off.
    controller->OnChoice(kOtherBuzz, SpectrumController::kOtherBuzzFind);
    // Noise alone ends the search too, and the move from "Find it" to "Off" counts as a change.
    // The 75.02 Hz still in use until then is dropped.
    EXPECT_TRUE(feed(test::noise(count, 7, 300)));
    EXPECT_EQ(engine->otherBuzzChoice(), 0.0);
    EXPECT_EQ(box().chosen, SpectrumController::kOtherBuzzOff);
    // The line tells a search that found nothing apart from a buzz that was never asked for,
    // although the choice stands at "Off" in both cases.
    EXPECT_EQ(controller->figures()[kOtherBuzzLine].text,
              "Other buzz: none stands out of the input");

    engine->chooseOtherBuzz(70.0);
    controller = std::make_unique<SpectrumController>(*engine);
    controller->OnChoice(kOtherBuzz, SpectrumController::kOtherBuzzOff);
    // Choosing "Off" takes effect at once, without waiting for a refresh; the text is read after
    // one.
    EXPECT_EQ(engine->otherBuzzChoice(), 0.0);
    controller->OnRefreshTimer();
    EXPECT_EQ(controller->figures()[kOtherBuzzLine].text, "Other buzz: off");
    EXPECT_EQ(SpectrumController(*engine).choices()[kOtherBuzz].chosen,
              SpectrumController::kOtherBuzzOff);
}

// A frequency typed in the field and entered goes to the chain as given; what
// is no frequency in range gets a message and changes nothing.
TEST_F(SpectrumControllerTest, TakesAFrequencyTypedInTheFieldOrSaysWhyNot) {
    constexpr auto kOtherBuzz = SpectrumController::kOtherBuzzChoice;
    // Both endings begin with the closing quote, because each message repeats the typed text in
    // quotes before it.
    const std::string notFrom = "\" is not from 20 to 1000 Hz; nothing changed";
    const std::string notFrequency =
        "\" is not a frequency: type one from 20 to 1000 Hz; nothing changed";
    // Spaces around the text, a decimal comma and "Hz" in either case are accepted. Values are
    // kept to a thousandth, so 999.9996 becomes 1000. "-75" reads as a number and is out of range,
    // while "1e2" and "inf" are refused as no frequency, though a general number parser would take
    // them. Blanks alone get the plain prompt.
    const struct {
        std::string_view typed;
        int millihertz;  // 0: nothing changed
        std::string shown;
        std::string message;
    } cases[] = {
        {"75.02", 75020, "75.02", ""},
        {" 216,5 Hz ", 216500, "216.5", ""},
        {"60hz", 60000, "60", ""},
        {"20", 20000, "20", ""},
        {"1000", 1000000, "1000", ""},
        {"999.9996", 1000000, "1000", ""},
        {"19.99", 0, "19.99", "Other buzz: \"19.99" + notFrom},
        {"1500 Hz", 0, "1500 Hz", "Other buzz: \"1500 Hz" + notFrom},
        {"-75", 0, "-75", "Other buzz: \"-75" + notFrom},
        {"abc", 0, "abc", "Other buzz: \"abc" + notFrequency},
        {"75.0.2", 0, "75.0.2", "Other buzz: \"75.0.2" + notFrequency},
        {"1e2", 0, "1e2", "Other buzz: \"1e2" + notFrequency},
        {"inf", 0, "inf", "Other buzz: \"inf" + notFrequency},
        {"Hz", 0, "Hz", "Other buzz: \"Hz" + notFrequency},
        {"  ", 0, "  ", "Other buzz: type its frequency, from 20 to 1000 Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Off and a new controller for each row, so no row depends on the one before it.
        engine->chooseOtherBuzz(0.0);
        SpectrumController controller(*engine);
        controller.OnFieldEdit(kOtherBuzz, c.typed);
        controller.OnFieldEnter(kOtherBuzz);
        const SpectrumChoice& box = controller.choices()[kOtherBuzz];
        // In thousandths of a hertz, the table can hold whole numbers, and 0 stands for the buzz
        // still being off.
        EXPECT_EQ(engine->otherBuzzChoice() * 1000.0, c.millihertz);
        EXPECT_EQ(box.chosen, c.millihertz > 0 ? SpectrumController::kOtherBuzzAt
                                               : SpectrumController::kOtherBuzzOff);
        // An accepted text is rewritten in its plain form, as " 216,5 Hz " becomes "216.5"; a
        // refused one stays as typed, so the user can correct it.
        EXPECT_EQ(box.fieldText, c.shown);
        // The message has the last line of the figures to itself and is empty when there is
        // nothing to report.
        EXPECT_EQ(controller.figures().back().text, c.message);
        EXPECT_EQ(controller.figures().back().tone, TextTone::Warning);
    }
}

// When the field's text is taken: at Enter, on picking "At", and on leaving
// the field only if it was edited; a message stays until the next choice.
TEST_F(SpectrumControllerTest, TakesTheFieldAtEnterAtItsItemOrOnLeavingItEdited) {
    constexpr auto kOtherBuzz = SpectrumController::kOtherBuzzChoice;
    SpectrumController controller(*engine);
    const auto message = [&] { return controller.figures().back().text; };

    // Picking "At" with an empty field asks for a frequency and leaves the buzz off.
    controller.OnChoice(kOtherBuzz, SpectrumController::kOtherBuzzAt);
    EXPECT_EQ(engine->otherBuzzChoice(), 0.0);
    EXPECT_EQ(message(), "Other buzz: type its frequency, from 20 to 1000 Hz");

    controller.OnFieldEdit(kOtherBuzz, "216.5");
    EXPECT_EQ(engine->otherBuzzChoice(), 0.0) << "taken while typing";
    // Typing alone changed nothing; leaving the field takes the text because it was edited.
    controller.OnFieldLeave(kOtherBuzz);
    EXPECT_EQ(engine->otherBuzzChoice(), 216.5);
    EXPECT_EQ(message(), "");

    // Off, then through the field and out again untouched: it stays off.
    controller.OnChoice(kOtherBuzz, SpectrumController::kOtherBuzzOff);
    // The same text as the field already holds, so it does not count as an edit and leaving the
    // field does not switch the buzz on again.
    controller.OnFieldEdit(kOtherBuzz, "216.5");
    controller.OnFieldLeave(kOtherBuzz);
    EXPECT_EQ(engine->otherBuzzChoice(), 0.0);
    EXPECT_EQ(controller.choices()[kOtherBuzz].chosen, SpectrumController::kOtherBuzzOff);
    // Unlike leaving, picking "At" takes the field's text even when it was not edited.
    controller.OnChoice(kOtherBuzz, SpectrumController::kOtherBuzzAt);
    EXPECT_EQ(engine->otherBuzzChoice(), 216.5) << "picking At did not take the field";

    // A wrong value leaves the buzz running; the next choice clears the message.
    controller.OnFieldEdit(kOtherBuzz, "2165");
    controller.OnFieldLeave(kOtherBuzz);
    EXPECT_EQ(engine->otherBuzzChoice(), 216.5);
    EXPECT_NE(message(), "");
    controller.OnFieldLeave(kOtherBuzz);
    // The refused 2165 plays no part in the search: 216.5 stays in use while it runs.
    controller.OnChoice(kOtherBuzz, SpectrumController::kOtherBuzzFind);
    EXPECT_EQ(message(), "");
    EXPECT_EQ(engine->otherBuzzChoice(), 216.5);

    // Other choices have no field.
    controller.OnFieldEdit(SpectrumController::kSourceChoice, "75");
    controller.OnFieldEnter(SpectrumController::kSourceChoice);
    EXPECT_EQ(controller.choices()[SpectrumController::kSourceChoice].fieldText, "");
    EXPECT_EQ(engine->otherBuzzChoice(), 216.5);
}

TEST(SpectrumLayout, FrequencyAxisTicksEveryKilohertzWithALabelEveryTwo) {
    const int height = 1103;  // 1102 rows above the bottom one: 0.1 Hz short of 100 Hz a row
    const std::vector<AxisTick> ticks = frequencyTicks(height);
    ASSERT_EQ(ticks.size(), 12u);
    EXPECT_EQ(ticks[0].offset, 0);
    EXPECT_EQ(ticks[0].label, "0 Hz");
    EXPECT_EQ(ticks[1].label, "");
    EXPECT_EQ(ticks[2].label, "2k");
    EXPECT_EQ(ticks[10].label, "10k");
    EXPECT_EQ(ticks[11].label, "");
    // Offsets are cut down, not rounded: 1000 Hz out of 11025 over 1102 rows is 99.96 and gives
    // 99, and 11000 Hz is 1099.5 and gives 1099.
    EXPECT_EQ(ticks[1].offset, 99);
    EXPECT_EQ(ticks[11].offset, 1099);

    // The harmonics up to the top frequency, on the same scale.
    EXPECT_EQ(harmonicMarks({1000.0, 11025.0, 11100.0, 50.0}, height),
              (std::vector<int>{99, 1102}));
}

// The mains harmonics left of the axis, the second buzz's just inside the
// pane in a colour of their own.
TEST(SpectrumLayout, MarksBothSeriesBesideTheFrequencyAxis) {
    const int height = 1103;
    SpectrumReadout readout;
    readout.harmonicMarksHz = {1000.0, 2000.0};
    // The fortieth harmonic of 75 Hz is 3000 Hz, at 299.86 rows and so at 299; 11100 Hz lies above
    // the axis and is dropped.
    readout.otherBuzzMarksHz = {75.0 * 40, 11100.0};
    const std::vector<FrequencyMarks> marks = frequencyMarks(readout, height);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].offsets, harmonicMarks(readout.harmonicMarksHz, height));
    EXPECT_EQ(marks[1].offsets, (std::vector<int>{299}));
    // Columns count from the pane's left edge, so negative ones lie outside it, on the axis side.
    EXPECT_LT(marks[0].toColumn, 0);
    EXPECT_GE(marks[1].fromColumn, 0);
    EXPECT_NE(marks[0].colour, marks[1].colour);
}

TEST(SpectrumLayout, TimeAxisStepsFiveSecondsUpToTwentyAndTenBeyond) {
    // The last tick is the last full step and not always the end of the span: 35 s in steps of ten
    // stops at "-30 s".
    const struct {
        int seconds;
        std::vector<std::string> labels;
    } cases[] = {
        {10, {"now", "-5 s", "-10 s"}},
        {20, {"now", "-5 s", "-10 s", "-15 s", "-20 s"}},
        {30, {"now", "-10 s", "-20 s", "-30 s"}},
        {35, {"now", "-10 s", "-20 s", "-30 s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::vector<AxisTick> ticks = timeTicks(c.seconds, 401);
        std::vector<std::string> labels;
        for (const AxisTick& tick : ticks) labels.push_back(tick.label);
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(ticks.front().offset, 0);
        EXPECT_TRUE(ticks.front().alignedToEnd) << "\"now\" stays inside the pane";
        EXPECT_FALSE(ticks.back().alignedToEnd);
    }
    EXPECT_EQ(timeTicks(20, 401).back().offset, 400) << "the oldest at the left edge";
    // Offsets count back from "now" over 400 columns: 10 s out of 30 is 133.3, cut to 133.
    EXPECT_EQ(timeTicks(30, 401)[1].offset, 133);
}

TEST(SpectrumLayout, LegendRunsFromTheTopOfTheScaleDownWithALabelEveryTwentyDecibels) {
    // 110 rows below the first make one row a decibel: -110 lies 100 dB under -10 and so at offset
    // 100.
    const int height = 111;
    const std::vector<AxisTick> ticks = legendTicks(height);
    ASSERT_EQ(ticks.size(), 6u);
    EXPECT_EQ(ticks[0].label, "-10");
    EXPECT_EQ(ticks[0].offset, 0);
    EXPECT_EQ(ticks[5].label, "-110");
    EXPECT_EQ(ticks[5].offset, 100);
    EXPECT_EQ(legendColour(0, height), waterfallColour(kScaleTopDb));
    EXPECT_EQ(legendColour(height - 1, height), waterfallColour(kScaleBottomDb));
    // With a single row, height - 1 is 0 and there is nothing to spread the scale over; the row
    // takes the top colour.
    EXPECT_EQ(legendColour(0, 1), waterfallColour(kScaleTopDb));
}

TEST(SpectrumLayout, MeterColoursTheLevelByHowNearItIsToClipping) {
    constexpr std::uint32_t kRed = 0xFFE63C28, kYellow = 0xFFF0C828, kGreen = 0xFF3CC850;
    // The limits belong to the calmer colour: -6.0 is already yellow and -20.0 already green.
    // Heights are cut down, so -5.9 gives 168.2 and then 168, and levels outside the scale are
    // held at its ends: 3.0 fills the bar and -120 leaves it empty.
    const struct {
        double levelDb;
        std::uint32_t colour;
        int height;  // of a 180-pixel bar: 2 pixels a decibel above the floor
    } cases[] = {
        {0.0, kRed, 180},     {-5.9, kRed, 168},  {-6.0, kYellow, 168}, {-19.9, kYellow, 140},
        {-20.0, kGreen, 140}, {-90.0, kGreen, 0}, {-120.0, kGreen, 0},  {3.0, kRed, 180},
    };
    for (const auto& c : cases) {
        SpectrumReadout readout;
        readout.levelDb = c.levelDb;
        const MeterPicture meter = meterPicture(readout, 180);
        EXPECT_EQ(meter.levelColour, c.colour) << c.levelDb;
        EXPECT_EQ(meter.levelHeight, c.height) << c.levelDb;
    }

    SpectrumReadout readout;
    readout.levelDb = -22.6;
    readout.peakDb = -30.0;
    readout.peakHoldDb = -8.8;
    const MeterPicture quiet = meterPicture(readout, 180);
    // Offsets count up from the floor at -90: -30 is 60 dB above it and gives 120, and -8.8 gives
    // 162.4, cut to 162.
    EXPECT_EQ(quiet.peakOffset, 120);
    EXPECT_EQ(quiet.peakHoldOffset, 162);
    EXPECT_EQ(quiet.levelText, "-22.6 dBFS");
    EXPECT_EQ(quiet.peakHoldText, "peak -8.8");
    // Ten marks, one every 10 dB from 0 down to -90.
    ASSERT_EQ(quiet.scale.size(), 10u);
    EXPECT_EQ(quiet.scale.front().label, "0");
    EXPECT_EQ(quiet.scale.front().offset, 180);
    EXPECT_EQ(quiet.scale.back().label, "-90");
    EXPECT_EQ(quiet.scale.back().offset, 0);

    // Nothing else in the readout changes, so a difference in the lamp's colours comes from the
    // clipping alone.
    readout.clipLit = true;
    const MeterPicture clipped = meterPicture(readout, 180);
    EXPECT_NE(clipped.lampColour, quiet.lampColour) << "the clip lamp does not light";
    EXPECT_NE(clipped.lampTextColour, quiet.lampTextColour);
}

TEST(SpectrumLayout, PanesShareTheWidthWithAGapBetween) {
    // Two panes share what is left after a gap of 8: 808 gives 400 each, the second starting at
    // 408. The odd column of 809 goes unused, a single pane has no gap, and no panes give an empty
    // list.
    const struct {
        int count;
        int width;
        std::vector<std::pair<int, int>> spans;
    } cases[] = {
        {1, 600, {{0, 600}}},
        {2, 808, {{0, 400}, {408, 400}}},
        {2, 809, {{0, 400}, {408, 400}}},
        {0, 600, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<int, int>> spans;
        for (const PaneSpan& span : paneSpans(c.count, c.width)) {
            spans.emplace_back(span.left, span.width);
        }
        EXPECT_EQ(spans, c.spans) << c.count << " panes in " << c.width;
    }
}

}  // namespace
}  // namespace brimvale
