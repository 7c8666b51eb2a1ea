// The five mode boxes: each click ticks its own box, clears the others, and
// stores its mode; a hum box first has the canceller set up afresh.

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "panel_fixture.h"

namespace brimvale {
namespace {

struct ModeBox {
    int id;
    ProcessingMode mode;
};

constexpr ModeBox kModeBoxes[] = {
    {kIdStraightThru, ProcessingMode::StraightThru},
    {kIdDoubleFrequency, ProcessingMode::DoubleFrequency},
    {kIdHalfFrequency, ProcessingMode::HalfFrequency},
    {kIdHumNull60, ProcessingMode::HumNull60},
    {kIdHumNull50, ProcessingMode::HumNull50},
};

ProcessingMode modeOf(int id) {
    return std::find_if(std::begin(kModeBoxes), std::end(kModeBoxes),
                        [id](const ModeBox& box) { return box.id == id; })
        ->mode;
}

// Noise that the canceller cannot predict, so its output is never silent
// except while it prefills.
Sample noiseAt(std::uint64_t index) {
    std::uint64_t x = index * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return static_cast<Sample>(static_cast<int>(x % 16001) - 8000);
}

class PanelModes : public PanelFixture {
protected:
    void SetUp() override {
        device.setCaptureSource(noiseAt);
        openPanel();
    }

    void expectOnlyTicked(int id) const {
        for (const ModeBox& each : kModeBoxes) {
            EXPECT_EQ(box(each.id)->isChecked(), each.id == id) << "box " << each.id;
        }
        EXPECT_EQ(engine->mode(), modeOf(id));
    }

    // The block the last event wrote; read while the clock stands still.
    std::vector<Sample> newestBlock() const {
        const int slot = (engine->pump().writeIndex() + kHistorySlots - 1) % kHistorySlots;
        const Sample* first = engine->pump().ring().slot(slot);
        return std::vector<Sample>(first, first + kBlockSamples);
    }

    static int leadingZeros(const std::vector<Sample>& block) {
        const auto firstNonZero =
            std::find_if(block.begin(), block.end(), [](Sample s) { return s != 0; });
        return static_cast<int>(firstNonZero - block.begin());
    }
};

TEST_F(PanelModes, EachBoxTicksItselfAndStoresItsMode) {
    for (const ModeBox& each : kModeBoxes) {
        SCOPED_TRACE(each.id);
        clickModeBox(each.id);
        expectOnlyTicked(each.id);
    }
}

TEST_F(PanelModes, ClickOnTickedStraightThruChangesNothing) {
    device.advance(4);
    clickModeBox(kIdStraightThru);
    expectOnlyTicked(kIdStraightThru);
    device.advance(1);
    // Still straight through: the newest block is one captured block, unchanged.
    const std::vector<Sample> block = newestBlock();
    bool capturedBlock = false;
    for (std::uint64_t start = 0; start < 5 * kBlockSamples; start += kBlockSamples) {
        bool same = true;
        for (std::uint64_t i = 0; i < kBlockSamples && same; ++i)
            same = block[i] == noiseAt(start + i);
        capturedBlock = capturedBlock || same;
    }
    EXPECT_TRUE(capturedBlock);
}

TEST_F(PanelModes, ClickOnTickedHumBoxRestartsTheCancellerPrefill) {
    device.advance(3);  // the first blocks through carry silence
    clickModeBox(kIdHumNull60);
    expectOnlyTicked(kIdHumNull60);
    device.advance(1);
    const int prefill = engine->canceller().lineLength() - 1;
    ASSERT_GT(prefill, 0);
    ASSERT_LT(prefill, kBlockSamples);
    EXPECT_EQ(leadingZeros(newestBlock()), prefill);
    device.advance(3);
    EXPECT_EQ(leadingZeros(newestBlock()), 0) << "learning goes on without a new click";

    clickModeBox(kIdHumNull60);
    expectOnlyTicked(kIdHumNull60);
    device.advance(1);
    EXPECT_EQ(leadingZeros(newestBlock()), prefill) << "the click started the learning over";
}

TEST_F(PanelModes, SwitchFrom60To50RetunesTheCancellerFor50) {
    device.advance(3);
    clickModeBox(kIdHumNull60);
    device.advance(2);
    const int period60 = engine->canceller().period();
    clickModeBox(kIdHumNull50);
    expectOnlyTicked(kIdHumNull50);
    device.advance(1);
    const int period50 = engine->canceller().period();
    // One mains period in samples at 22050 Hz: 367.5 and 441.
    EXPECT_NEAR(period60, 367.5, 1.0);
    EXPECT_EQ(period50, 441);
    EXPECT_EQ(leadingZeros(newestBlock()), engine->canceller().lineLength() - 1);
}

TEST_F(PanelModes, SpaceOnAFocusedBoxActsAsAClick) {
    box(kIdHumNull50)->setFocus();
    QTest::keyClick(box(kIdHumNull50), Qt::Key_Space);
    expectOnlyTicked(kIdHumNull50);
    QTest::keyClick(box(kIdHumNull50), Qt::Key_Space);
    expectOnlyTicked(kIdHumNull50);
}

TEST_F(PanelModes, AnySequenceLeavesExactlyTheLastClickedBoxTicked) {
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> pick(0, 4);
    for (int click = 0; click < 300; ++click) {
        const int id = kModeBoxes[pick(random)].id;
        clickModeBox(id);
        SCOPED_TRACE(click);
        expectOnlyTicked(id);
        // Blocks keep flowing between clicks in every mode.
        if (click % 25 == 0) device.advance(1);
    }
}

}  // namespace
}  // namespace brimvale
