#pragma once
// Layout 102: the control panel's twenty controls, in layout order, with their
// positions and sizes in dialog units. The window is built from this table;
// layout order is also the tab order.

#include <array>
#include <cstdint>
#include <string_view>

#include "dsp/processing_mode.h"

namespace brimvale {

// Control identifiers of the panel.
inline constexpr int kIdQuit = 1;
inline constexpr int kIdStatusLine = 1000;
inline constexpr int kIdDoubleFrequency = 1003;
inline constexpr int kIdHalfFrequency = 1004;
inline constexpr int kIdHumNull60 = 1005;
inline constexpr int kIdHumNull50 = 1006;
inline constexpr int kIdFeedbackSlider = 1007;
inline constexpr int kIdStraightThru = 1008;
inline constexpr int kIdVolumeSlider = 1009;
inline constexpr int kIdFileNameBox = 1012;
inline constexpr int kIdLengthBox = 1014;
inline constexpr int kIdSave = 1015;
inline constexpr int kIdFileNumberSpinner = 1016;
inline constexpr int kIdLengthSpinner = 1017;
inline constexpr int kIdLabel = -1;  // labels are never addressed

// The five mode boxes, in the order every mode handler sets them, each with
// the mode it chooses; indexed by mode.
struct ModeBox {
    int id;
    ProcessingMode mode;
};
inline constexpr std::array<ModeBox, kProcessingModeCount> kModeBoxes{{
    {kIdStraightThru, ProcessingMode::StraightThru},
    {kIdDoubleFrequency, ProcessingMode::DoubleFrequency},
    {kIdHalfFrequency, ProcessingMode::HalfFrequency},
    {kIdHumNull60, ProcessingMode::HumNull60},
    {kIdHumNull50, ProcessingMode::HumNull50},
}};
static_assert([] {
    for (std::size_t i = 0; i < kModeBoxes.size(); ++i) {
        if (static_cast<std::size_t>(kModeBoxes[i].mode) != i) return false;
    }
    return true;
}());

// The panel's client area in dialog units.
inline constexpr int kPanelWidthDlu = 259;
inline constexpr int kPanelHeightDlu = 158;
inline constexpr std::string_view kPanelCaption = "Brimvale";

enum class ControlKind { PushButton, EditBox, CheckBox, Slider, Label, Spinner };

// Styles that change how a control is built or behaves.
enum ControlStyle : std::uint32_t {
    kTabStop = 1u << 0,
    kDefaultButton = 1u << 1,
    kReadOnly = 1u << 2,
    kTextCentred = 1u << 3,
    kNoBorder = 1u << 4,
    kAutoCheckBox = 1u << 5,
    kNoTicks = 1u << 6,    // horizontal slider, thumb without point, no tick marks
    kArrowKeys = 1u << 7,  // vertical spinner without a buddy box
};

struct ControlEntry {
    int id;
    ControlKind kind;
    std::string_view caption;
    int x, y, width, height;  // dialog units
    bool shown;
    std::uint32_t styles;
};

inline constexpr std::uint32_t kCheckBoxStyles = kAutoCheckBox | kTabStop;
inline constexpr std::uint32_t kSliderStyles = kNoTicks | kTabStop;
inline constexpr std::uint32_t kNameBoxStyles = kReadOnly | kTabStop;

inline constexpr std::array<ControlEntry, 20> kPanelLayout{{
    {kIdQuit, ControlKind::PushButton, "Quit", 193, 13, 50, 14, true, kDefaultButton | kTabStop},
    {kIdStatusLine, ControlKind::EditBox, "", 56, 16, 132, 15, true,
     kReadOnly | kTextCentred | kNoBorder | kTabStop},
    {kIdDoubleFrequency, ControlKind::CheckBox, "2 F (Squeeky)", 16, 81, 56, 11, false,
     kCheckBoxStyles},
    {kIdHalfFrequency, ControlKind::CheckBox, "F / 2 (Gruff)", 16, 95, 53, 12, false,
     kCheckBoxStyles},
    {kIdHumNull60, ControlKind::CheckBox, "Hum null (60Hz)", 16, 51, 68, 13, true, kCheckBoxStyles},
    {kIdHumNull50, ControlKind::CheckBox, "Hum null (50Hz)", 16, 66, 66, 12, true, kCheckBoxStyles},
    {kIdFeedbackSlider, ControlKind::Slider, "", 92, 49, 147, 18, true, kSliderStyles},
    {kIdLabel, ControlKind::Label, "Feedback", 97, 38, 42, 9, true, 0},
    {kIdLabel, ControlKind::Label, "0", 97, 66, 12, 9, true, 0},
    {kIdLabel, ControlKind::Label, "1", 230, 66, 12, 9, true, 0},
    {kIdStraightThru, ControlKind::CheckBox, "Straight thru", 16, 37, 56, 13, true,
     kCheckBoxStyles},
    {kIdFileNameBox, ControlKind::EditBox, "", 16, 127, 63, 12, true, kNameBoxStyles},
    {kIdLabel, ControlKind::Label, "File name", 16, 117, 50, 10, true, 0},
    {kIdLengthBox, ControlKind::EditBox, "", 111, 127, 48, 12, true, kNameBoxStyles},
    {kIdLabel, ControlKind::Label, "Length", 112, 117, 40, 10, true, 0},
    {kIdSave, ControlKind::PushButton, "Save", 194, 125, 50, 15, true, kTabStop},
    {kIdFileNumberSpinner, ControlKind::Spinner, "", 80, 125, 11, 16, true, kArrowKeys},
    {kIdLengthSpinner, ControlKind::Spinner, "", 160, 125, 11, 16, true, kArrowKeys},
    {kIdVolumeSlider, ControlKind::Slider, "", 92, 90, 147, 18, true, kSliderStyles},
    {kIdLabel, ControlKind::Label, "Volume", 98, 79, 51, 11, true, 0},
}};

}  // namespace brimvale
