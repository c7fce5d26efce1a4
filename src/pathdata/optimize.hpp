#pragma once
// The path optimiser's options and profiles. PathDataCore::optimize is declared in path.hpp.

#include <string_view>

#include "pathdata/path.hpp"

namespace tarnel {

// The names of the seven path options (PathOptions). The first four steer optimiser passes, the
// last three the serializer.
inline constexpr std::string_view OPTION_REMOVE_USELESS_COMMANDS = "removeUselessCommands";
inline constexpr std::string_view OPTION_REMOVE_ORPHAN_DOTS = "removeOrphanDots";
inline constexpr std::string_view OPTION_USE_CLOSE_PATH = "useClosePath";
inline constexpr std::string_view OPTION_USE_REVERSE = "useReverse";
inline constexpr std::string_view OPTION_USE_SHORTHANDS = "useShorthands";
inline constexpr std::string_view OPTION_USE_HV_LINES = "useHorizontalAndVerticalLines";
inline constexpr std::string_view OPTION_USE_RELATIVE_ABSOLUTE = "useRelativeAbsolute";

// The options a profile names, each on: "" and "safe", "size", "closed", "all"
// (exact, untrimmed), or a comma-separated list of option names and their aliases (items
// trimmed, empty items skipped; a list without items names nothing). Throws
// "Unknown optimize option: {item}" for the first unknown item.
PathOptions parse_optimize_options(std::string_view profile);

}  // namespace tarnel
