// The pump's side of a history read: while the export reads the ring no slot
// is written, what is played does not change, and afterwards every slot holds
// its newest block again, or silence for a block the detour pool could not
// hold. Driven event by event through stub streams.

#include <gtest/gtest.h>

#include <set>

#include "pump_harness.h"

namespace brimvale {
namespace {

using test::eventOfBlock;
using test::PumpHarness;

// Every slot holds the newest block the pump wrote there, silence where lost.
void expectRingInPlace(const PumpHarness& h, const std::set<int>& silentSlots = {}) {
    const int newest = (h.pump->writeIndex() + kHistorySlots - 1) % kHistorySlots;
    int wrong = 0;
    for (int slot = 0; slot < kHistorySlots; ++slot) {
        const Sample* block = h.slot(slot);
        if (silentSlots.count(slot) != 0) {
            if (std::any_of(block, block + kBlockSamples, [](Sample s) { return s != 0; })) ++wrong;
            continue;
        }
        const long long expected = h.events - (newest - slot + kHistorySlots) % kHistorySlots;
        if (eventOfBlock(block, h.events) != expected && ++wrong <= 5)
            ADD_FAILURE() << "slot " << slot << " holds event " << eventOfBlock(block, h.events)
                          << ", expected " << expected;
    }
    EXPECT_EQ(wrong, 0);
}

std::set<int> slotsFrom(int first, int count) {
    std::set<int> slots;
    for (int i = 0; i < count; ++i) slots.insert((first + i) % kHistorySlots);
    return slots;
}

class HistoryReadTest : public ::testing::Test {
protected:
    void SetUp() override { h.runEvents(kHistorySlots + 100); }
    PumpHarness h;
};

TEST_F(HistoryReadTest, SlotsKeepTheirBlocksDuringAReadAndTakeTheNewOnesAfter) {
    const int liveIndex = h.pump->writeIndex();
    const HistoryState state = h.pump->beginHistoryRead();
    EXPECT_EQ(state.writeIndex, liveIndex);
    EXPECT_EQ(state.filledCount, kHistorySlots);
    const long long eventsAtStart = h.events;

    h.runEvents(40);
    // The live counters run on; the slots (the oldest 40 of the history) do not change.
    EXPECT_EQ(h.pump->writeIndex(), (liveIndex + 40) % kHistorySlots);
    for (int i = 0; i < 40; ++i) {
        const int slot = (liveIndex + i) % kHistorySlots;
        EXPECT_EQ(eventOfBlock(h.slot(slot), h.events), eventsAtStart - kHistorySlots + 1 + i);
    }
    h.pump->endHistoryRead();

    h.runEvents(1);  // the pump owns the ring again and puts the detours in place
    expectRingInPlace(h);
    EXPECT_EQ(h.wrongBlocksPlayed, 0)
        << "a detoured block must play exactly as it would from its slot";
    EXPECT_EQ(h.pump->historyBlocksLost(), 0U);
}

TEST_F(HistoryReadTest, ANextReadRestoresDetoursThatNoEventRestored) {
    h.pump->beginHistoryRead();
    h.runEvents(7);
    h.pump->endHistoryRead();

    const HistoryState state = h.pump->beginHistoryRead();
    EXPECT_EQ(state.writeIndex, h.pump->writeIndex());
    EXPECT_EQ(state.filledCount, kHistorySlots);
    expectRingInPlace(h);
    h.runEvents(3);
    h.pump->endHistoryRead();
    h.runEvents(1);
    expectRingInPlace(h);
}

TEST_F(HistoryReadTest, BlocksBeyondTheDetourPoolArePlayedAndBecomeSilenceInTheHistory) {
    const int firstSlot = h.pump->writeIndex();
    h.pump->beginHistoryRead();
    h.runEvents(kDetourBlocks + 12);
    h.pump->endHistoryRead();
    h.runEvents(1);

    EXPECT_EQ(h.pump->historyBlocksLost(), 12U);
    EXPECT_EQ(h.wrongBlocksPlayed, 0);
    expectRingInPlace(h, slotsFrom(firstSlot + kDetourBlocks, 12));
}

TEST_F(HistoryReadTest, AReadOutlastingTheWholeHistoryLeavesSilenceNotBlocksOutOfPlace) {
    h.pump->beginHistoryRead();
    h.runEvents(kHistorySlots + 5);
    h.pump->endHistoryRead();
    h.runEvents(1);

    EXPECT_EQ(h.wrongBlocksPlayed, 0);
    const int newest = (h.pump->writeIndex() + kHistorySlots - 1) % kHistorySlots;
    std::set<int> silent = slotsFrom(0, kHistorySlots);
    silent.erase(newest);
    expectRingInPlace(h, silent);
    const HistoryState state = h.pump->beginHistoryRead();
    EXPECT_EQ(state.filledCount, 1) << "only the block written since counts as history";
    h.pump->endHistoryRead();
}

TEST(HistoryReadFromStart, AReadBeforeAnyEventFindsAnEmptyHistory) {
    PumpHarness h;
    const HistoryState state = h.pump->beginHistoryRead();
    EXPECT_EQ(state.filledCount, 0);
    EXPECT_EQ(state.writeIndex, 2);
    h.runEvents(3);
    h.pump->endHistoryRead();
    h.runEvents(1);
    const HistoryState after = h.pump->beginHistoryRead();
    EXPECT_EQ(after.filledCount, 4);
    EXPECT_EQ(after.writeIndex, 6);
    h.pump->endHistoryRead();
}

}  // namespace
}  // namespace brimvale
