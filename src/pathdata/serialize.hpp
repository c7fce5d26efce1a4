#pragma once
// The one writer of parsed paths: path-data text in absolute, relative or mixed form, and the
// command-items JSON (in path.hpp, PathDataCore::command_items).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pathdata/path.hpp"

namespace tarnel {

// Writes segments as path-data text at decimals (minify drops blanks and leading zeros);
// relative picks the lower-case form; the options "useShorthands",
// "useHorizontalAndVerticalLines" and "useRelativeAbsolute" turn on S/T, H/V and the shorter
// form per segment. An empty list gives "". Throws "Formatting argument out of range" when a
// number is to be written at more than 65535 decimals.
std::string serialize_path(const std::vector<Segment>& segments, std::uint64_t decimals,
                           bool minify, bool relative, const PathOptionFlags& options);

// The text of one segment written from the current point with the remembered controls (none
// when absent); empty for a command it cannot write or a geometry that does not match.
std::string segment_to_text(Point current, const Segment& segment, std::uint64_t decimals,
                            bool minify, bool relative, const PathOptionFlags& options,
                            std::optional<Point> cubic_control,
                            std::optional<Point> quadratic_control);

// One command: the letter and its numbers, joined by blanks, or packed when minified; a letter
// without numbers gives the letter alone.
std::string command_text(char letter, std::span<const double> numbers, std::uint64_t decimals,
                         bool minify);
// Appends the text of command_text to out.
void append_command(std::string& out, char letter, std::span<const double> numbers,
                    std::uint64_t decimals, bool minify);

}  // namespace tarnel
