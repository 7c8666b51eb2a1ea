/*
 * Computes the picture's positions, labels and colours as plain values from a pixel size and, for
 * the marks and the meter, a SpectrumReadout; nothing is kept between calls. The frequency, time
 * and legend axes scale through along, so a tick and a mark at the same frequency land on the same
 * pixel. The meter has its own scale, because its bar is measured in heights rather than pixel
 * rows.
 */
#include "spectrum_layout.h"

#include <algorithm>
#include <cstdio>

namespace brimvale {
namespace {

constexpr double kTopHz = kSampleRate / 2.0;

// Offset of fraction along an axis of span pixels, the last pixel being 1.
int along(double fraction, int span) { return int(fraction * (span - 1)); }

std::string decibels(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

std::vector<PaneSpan> paneSpans(int count, int width) {
    std::vector<PaneSpan> spans;
    if (count <= 0) return spans;
    // The gaps come off first, then whole-pixel division: two panes in 807 pixels get (807 - 8) /
    // 2 = 399 each, at 0 and 407, and the odd pixel stays unused at the right.
    const int paneWidth = (width - (count - 1) * kPaneGap) / count;
    for (int i = 0; i < count; ++i) spans.push_back({i * (paneWidth + kPaneGap), paneWidth});
    return spans;
}

std::string_view channelTitle(SpectrumChannel channel) {
    return channel == SpectrumChannel::Output ? "Played (output)" : "Heard (input)";
}

std::vector<AxisTick> frequencyTicks(int height) {
    std::vector<AxisTick> ticks;
    for (int hz = 0; hz <= int(kTopHz); hz += 1000) {
        std::string label;
        if (hz == 0) {
            label = "0 Hz";
        } else if (hz % 2000 == 0) {
            label = std::to_string(hz / 1000) + "k";
        }
        ticks.push_back({along(hz / kTopHz, height), std::move(label)});
    }
    return ticks;
}

std::vector<int> harmonicMarks(const std::vector<double>& harmonicsHz, int height) {
    std::vector<int> marks;
    for (const double hz : harmonicsHz) {
        // Ends at the first frequency above the top, so the list must ascend; one exactly at the
        // top is kept, on the last pixel.
        if (hz > kTopHz) break;
        marks.push_back(along(hz / kTopHz, height));
    }
    return marks;
}

std::vector<FrequencyMarks> frequencyMarks(const SpectrumReadout& readout, int height) {
    return {
        {kHarmonicMarkColour, -12, -6, harmonicMarks(readout.harmonicMarksHz, height)},
        {kOtherBuzzMarkColour, 0, 6, harmonicMarks(readout.otherBuzzMarksHz, height)},
    };
}

std::vector<AxisTick> timeTicks(int seconds, int width) {
    std::vector<AxisTick> ticks;
    if (seconds <= 0) return ticks;
    const int step = seconds <= 20 ? 5 : 10;
    for (int s = 0; s <= seconds; s += step) {
        // Appended piece by piece: GCC 12 at -O3 warns, wrongly, on "-" + a string.
        std::string label = "now";
        if (s != 0) {
            label = "-";
            label += std::to_string(s);
            label += " s";
        }
        // Without the cast, whole-number division would put every tick short of seconds at 0. For
        // 20 s in 401 pixels, 5 s lies at 0.25 * 400 = 100.
        ticks.push_back({along(double(s) / seconds, width), std::move(label), s == 0});
    }
    return ticks;
}

std::uint32_t legendColour(int row, int height) {
    // A bar of one row would divide by zero; it gets the top colour instead.
    const float fraction = height > 1 ? float(row) / float(height - 1) : 0.0f;
    return waterfallColour(kScaleTopDb - fraction * (kScaleTopDb - kScaleBottomDb));
}

std::vector<AxisTick> legendTicks(int height) {
    std::vector<AxisTick> ticks;
    for (int db = int(kScaleTopDb); db >= int(kScaleBottomDb); db -= 20) {
        ticks.push_back({along((kScaleTopDb - float(db)) / (kScaleTopDb - kScaleBottomDb), height),
                         std::to_string(db)});
    }
    return ticks;
}

MeterPicture meterPicture(const SpectrumReadout& readout, int height) {
    const auto offsetOf = [height](double db) {
        // Scales to height, not height - 1: 0 dB fills the bar, -45 gives half of it, and levels
        // beyond either end are held there.
        return int(std::clamp((db - kMeterFloorDb) / -kMeterFloorDb, 0.0, 1.0) * height);
    };
    MeterPicture picture;
    picture.lampColour = readout.clipLit ? 0xFFE61E1E : 0xFF461414;
    picture.lampTextColour = readout.clipLit ? 0xFFFFFFFF : 0xFF966E6E;
    // Both limits are exclusive: exactly -6.0 is yellow and exactly -20.0 green.
    picture.levelColour = readout.levelDb > -6.0    ? 0xFFE63C28
                          : readout.levelDb > -20.0 ? 0xFFF0C828
                                                    : 0xFF3CC850;
    picture.levelHeight = offsetOf(readout.levelDb);
    picture.peakOffset = offsetOf(readout.peakDb);
    picture.peakHoldOffset = offsetOf(readout.peakHoldDb);
    for (int db = 0; db >= int(kMeterFloorDb); db -= 10) {
        picture.scale.push_back({offsetOf(db), std::to_string(db)});
    }
    picture.levelText = decibels(readout.levelDb) + " dBFS";
    picture.peakHoldText = "peak " + decibels(readout.peakHoldDb);
    return picture;
}

}  // namespace brimvale
