#pragma once
// The spectrum window's picture, whatever toolkit draws it: the sizes of its
// parts in pixels, the panes side by side, the ticks and labels of the
// frequency, time and level axes, the colour legend and the level meter.
// Every position is worked out here as pixels from an edge of the part it
// belongs to; a view only adds its part's corner and draws.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spectrum_analysis.h"

namespace brimvale {

inline constexpr std::string_view kSpectrumTitle = "Brimvale spectrum";

// The parts of the picture, in pixels.
inline constexpr int kFrequencyAxisWidth = 44;
inline constexpr int kLegendWidth = 56;
inline constexpr int kLegendBarWidth = 14;
inline constexpr int kPaneTitleHeight = 18;
inline constexpr int kTimeAxisHeight = 18;
inline constexpr int kPaneGap = 8;
inline constexpr int kMeterWidth = 76;
inline constexpr int kMeterScaleWidth = 30;
inline constexpr int kClipLampHeight = 22;
inline constexpr int kTextLineHeight = 18;
// A choice's text field: room for a frequency typed to the millihertz.
inline constexpr int kChoiceFieldWidth = 72;

// Colours as 0xAARRGGBB, as the waterfall's.
inline constexpr std::uint32_t kHarmonicMarkColour = 0xFF00DCFF;
inline constexpr std::uint32_t kOtherBuzzMarkColour = 0xFFFF50FF;
inline constexpr std::uint32_t kMeterBackground = 0xFF000000;
inline constexpr std::uint32_t kPeakColour = 0xFFFFFFFF;
inline constexpr std::uint32_t kPeakHoldColour = 0xFFFF5050;
inline constexpr std::uint32_t kAlarmTextColour = 0xFFC00000;
inline constexpr std::uint32_t kWarningTextColour = 0xFFA05000;

inline constexpr std::string_view kMeterTitle = "Input";
inline constexpr std::string_view kClipText = "CLIP";
inline constexpr std::string_view kLegendTitle = "dBFS";

// A mark on an axis: how far from the axis's origin, and its label (empty
// for a tick without one). A label centred on its tick unless alignedToEnd.
struct AxisTick {
    int offset = 0;
    std::string label;
    bool alignedToEnd = false;
};

// A pane's left edge and width within the picture's width.
struct PaneSpan {
    int left = 0;
    int width = 0;
};

// The panes of channels side by side in width, with a gap between them.
std::vector<PaneSpan> paneSpans(int count, int width);

std::string_view channelTitle(SpectrumChannel channel);

// The frequency axis of a pane height pixels tall, offsets up from its bottom
// row: a tick every kilohertz up to the top frequency, a label every two.
std::vector<AxisTick> frequencyTicks(int height);
// The mains harmonics below the top frequency, offsets as the ticks'.
std::vector<int> harmonicMarks(const std::vector<double>& harmonicsHz, int height);

// The marks beside a pane's frequency axis, each set in its colour between
// two columns counted right from the pane's left edge (negative: left of
// it): the mains harmonics left of the axis, the second buzz's just inside
// the pane, so either series shows where it lies.
struct FrequencyMarks {
    std::uint32_t colour = 0;
    int fromColumn = 0;
    int toColumn = 0;
    std::vector<int> offsets;  // as harmonicMarks'
};
std::vector<FrequencyMarks> frequencyMarks(const SpectrumReadout& readout, int height);

// The time axis of a pane width pixels wide showing the last seconds,
// offsets left from its right column: "now", then every 5 s (10 s beyond 20).
std::vector<AxisTick> timeTicks(int seconds, int width);

// The colour legend, a bar height pixels tall, offsets down from its top
// row: the colour of each row, and a label every 20 dB.
std::uint32_t legendColour(int row, int height);
std::vector<AxisTick> legendTicks(int height);

// The level meter: a bar height pixels tall, offsets up from its bottom,
// with the floor at kMeterFloorDb and a label every 10 dB.
inline constexpr double kMeterFloorDb = -90.0;
struct MeterPicture {
    std::uint32_t lampColour = 0;
    std::uint32_t lampTextColour = 0;
    std::uint32_t levelColour = 0;  // red above -6 dBFS, yellow above -20, else green
    int levelHeight = 0;
    int peakOffset = 0;
    int peakHoldOffset = 0;
    std::vector<AxisTick> scale;
    // Under the bar: the level and the held peak, in dBFS.
    std::string levelText;
    std::string peakHoldText;
};
MeterPicture meterPicture(const SpectrumReadout& readout, int height);

}  // namespace brimvale
