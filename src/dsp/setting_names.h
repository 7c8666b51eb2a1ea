#pragma once
// The names the commands give the live settings on their command lines and in
// their logs: modes ("hum60", "hum50", "straight", "double", "half"), the
// cancellers ("standard", also by its first name "specified", and "tracking") and slider positions
// (0 to 100).

#include <optional>
#include <string_view>

#include "canceller_choice.h"
#include "processing_mode.h"

namespace brimvale {

// The value a name gives, spelt exactly; nullopt for anything else.
std::optional<ProcessingMode> modeNamed(std::string_view name) noexcept;
std::optional<CancellerChoice> cancellerNamed(std::string_view name) noexcept;
// A whole decimal number within the sliders' range, nothing else.
std::optional<int> sliderPositionNamed(std::string_view text) noexcept;

std::string_view nameOf(ProcessingMode mode) noexcept;
std::string_view nameOf(CancellerChoice canceller) noexcept;

}  // namespace brimvale
