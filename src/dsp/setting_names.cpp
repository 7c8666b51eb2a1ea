/*
 * Translates setting names to values and back by searching two constant tables from the top, so
 * both directions share one spelling. Slider positions have no table and are parsed as numbers.
 * Text that cannot be read gives nullopt, while a value without a row gives a question mark.
 */
#include "setting_names.h"

#include <array>
#include <charconv>

#include "live_settings.h"

namespace brimvale {
namespace {

template <typename Value>
struct Named {
    std::string_view name;
    Value value;
};

// A mode added to the enumeration needs a row here, or it can be neither chosen by name nor
// printed.
constexpr std::array kModeNames{
    Named<ProcessingMode>{"hum60", ProcessingMode::HumNull60},
    Named<ProcessingMode>{"hum50", ProcessingMode::HumNull50},
    Named<ProcessingMode>{"straight", ProcessingMode::StraightThru},
    Named<ProcessingMode>{"double", ProcessingMode::DoubleFrequency},
    Named<ProcessingMode>{"half", ProcessingMode::HalfFrequency},
};

// "specified" is the standard canceller's first name, kept for the scripts that
// use it; a name given back is the first one listed.
constexpr std::array kCancellerNames{
    Named<CancellerChoice>{"standard", CancellerChoice::Standard},
    Named<CancellerChoice>{"specified", CancellerChoice::Standard},
    Named<CancellerChoice>{"tracking", CancellerChoice::Tracking},
};

template <typename Value, std::size_t Size>
std::optional<Value> lookUp(const std::array<Named<Value>, Size>& table,
                            std::string_view name) noexcept {
    for (const auto& entry : table) {
        if (entry.name == name) return entry.value;
    }
    return std::nullopt;
}

// The returned view points at a string literal, so it stays valid after the call.
template <typename Value, std::size_t Size>
std::string_view nameIn(const std::array<Named<Value>, Size>& table, Value value) noexcept {
    for (const auto& entry : table) {
        if (entry.value == value) return entry.name;
    }
    return "?";
}

}  // namespace

std::optional<ProcessingMode> modeNamed(std::string_view name) noexcept {
    return lookUp(kModeNames, name);
}

std::optional<CancellerChoice> cancellerNamed(std::string_view name) noexcept {
    return lookUp(kCancellerNames, name);
}

std::optional<int> sliderPositionNamed(std::string_view text) noexcept {
    int value = 0;
    const auto* end = text.data() + text.size();
    // from_chars skips no blanks and takes no plus sign, so " 50" and "+50" fail here.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // A number followed by anything else, such as "50x", stops short of the end, and one too large
    // for int sets the error.
    if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
    // A minus sign does parse, so "-5" is turned away only by this range check.
    if (value < kSliderMin || value > kSliderMax) return std::nullopt;
    return value;
}

std::string_view nameOf(ProcessingMode mode) noexcept { return nameIn(kModeNames, mode); }
std::string_view nameOf(CancellerChoice canceller) noexcept {
    return nameIn(kCancellerNames, canceller);
}

}  // namespace brimvale
