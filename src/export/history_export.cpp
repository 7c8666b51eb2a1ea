#include "history_export.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace brimvale {
namespace {

// Wide enough that no spinner delta can overflow before the value is held in range.
int stepWithin(int value, int delta, int lowest, int highest) noexcept {
    const long long stepped = static_cast<long long>(value) - delta;
    return static_cast<int>(std::clamp<long long>(stepped, lowest, highest));
}

}  // namespace

HistoryExport::HistoryExport(BlockPump& pump, ExportView& view) noexcept
    : pump_(pump), view_(view), file_(ownFile_) {}

HistoryExport::HistoryExport(BlockPump& pump, ExportView& view, SaveFile& file) noexcept
    : pump_(pump), view_(view), file_(file) {}

void HistoryExport::showFileName() noexcept {
    // The number is always in range here; saying so lets the compiler see that the name fits.
    const int number = std::clamp(fileNumber_, 0, kLastFileNumber);
    std::snprintf(fileNameText_.data(), fileNameText_.size(), "VLF%03d.WAV", number);
    view_.setFileNameText(fileNameText());
}

void HistoryExport::showLength() noexcept {
    std::snprintf(lengthText_.data(), lengthText_.size(), "%d sec", saveSeconds_);
    view_.setLengthText(lengthText());
}

void HistoryExport::setDefaults() noexcept {
    fileNumber_ = kFirstFileNumber;
    saveSeconds_ = kDefaultSaveSeconds;
    showFileName();
    showLength();
}

int HistoryExport::stepFileNumber(int delta) noexcept {
    fileNumber_ = stepWithin(fileNumber_, delta, kFirstFileNumber, kLastFileNumber);
    showFileName();
    return 0;
}

int HistoryExport::stepSaveSeconds(int delta) noexcept {
    saveSeconds_ = stepWithin(saveSeconds_, delta, kShortestSave, kLongestSave);
    showLength();
    return 0;
}

void HistoryExport::save() noexcept {
    const int blocksWanted = saveSeconds_ * kBlocksPerSecond;
    // From here to endHistoryRead the pump leaves every slot alone, so each
    // block the file takes is whole, and the slots hold exactly the history
    // that the answer describes.
    const HistoryState history = pump_.beginHistoryRead();
    const int blocks = std::min(history.filledCount, blocksWanted);
    if (blocks <= 0) {
        pump_.endHistoryRead();
        return;
    }

    view_.setStatusText(kWritingFile);
    const bool written = file_.create(fileNameText_.data()) && writeBlocks(history, blocks);
    pump_.endHistoryRead();

    if (!written || !file_.commit()) {
        file_.discard();
        view_.setStatusText(kFileError);
        return;
    }
    if (fileNumber_ < kLastFileNumber) {
        ++fileNumber_;
        showFileName();
    }
    view_.setStatusText(kDone);
}

// The header, then the selected slots oldest first, straight from ring
// memory: one write when they lie in one run, two when they wrap past the
// last slot.
bool HistoryExport::writeBlocks(const HistoryState& history, int blocks) noexcept {
    int firstSlot = history.writeIndex - blocks;
    if (firstSlot < 0) firstSlot += kHistorySlots;
    const int firstPiece = std::min(blocks, kHistorySlots - firstSlot);
    const int secondPiece = blocks - firstPiece;

    setWaveDataBytes(waveHeader_, static_cast<std::uint32_t>(blocks) * kBlockBytes);
    if (!file_.write(waveHeader_.data(), waveHeader_.size())) return false;

    const HistoryRing& ring = pump_.ring();
    if (!file_.write(ring.slot(firstSlot), std::size_t(firstPiece) * kBlockBytes)) return false;
    return secondPiece == 0 || file_.write(ring.slot(0), std::size_t(secondPiece) * kBlockBytes);
}

}  // namespace brimvale
