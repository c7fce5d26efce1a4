#pragma once
// The one writer of parsed paths: path-data text in absolute, relative or mixed form, and the
// command-items JSON (in path.hpp, PathDataCore::command_items).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pathdata/path.hpp"

namespace tarnel {

// Writes path-data text one segment at a time, exactly as serialize_path writes a list, for
// callers that make segments as they go and keep no list. Reads only each segment's command,
// geometry and end; the walk itself tracks current point, subpath start and controls.
struct PathWriter {
    std::uint64_t decimals = 4;
    bool minify = false;
    bool relative = false;
    bool shorthands = false;        // "useShorthands": S and T
    bool axis_lines = false;        // "useHorizontalAndVerticalLines": H and V
    bool shorter_of_forms = false;  // "useRelativeAbsolute"
    bool compact = false;           // compact_forms, when minified
    Point current;
    Point subpath_start;
    std::optional<Point> cubic_control;
    std::optional<Point> quadratic_control;
    bool first = true;
    // Compact: the letter the next command may leave out (what the grammar repeats after the
    // last command: L after M, l after m; 0 after Z).
    char repeated_letter = 0;
    // Some number went through the general writer: only then can the text hold a number that
    // is not finite (the short route writes digits alone).
    bool general_numbers = false;

    PathWriter(std::uint64_t decimals, bool minify, bool relative, const PathOptions& options);
    // Appends one segment (nothing for one it cannot write).
    void add(const Segment& segment);
    // Makes room for bytes more of text at once (a bound the caller knows, such as its input's
    // length), so a longer text need not grow step by step.
    void reserve(std::size_t bytes);
    // The length of the text written so far, and the text.
    std::size_t size() const { return length_; }
    std::string_view text() const { return {buffer_.data(), length_}; }
    // The text written; the writer is left empty.
    std::string take();

private:
    // The text is the first length_ bytes of buffer_; the bytes after it are room a command is
    // written into in place, so a command costs no append and the size is set once, at take.
    std::string buffer_;
    std::size_t length_ = 0;

    // At least bytes of room after the text, where the next command goes.
    char* room(std::size_t bytes) {
        if (buffer_.size() - length_ < bytes) [[unlikely]]
            grow(bytes);
        return buffer_.data() + length_;
    }
    void grow(std::size_t bytes);
    // Compact: leaves out the letter of the command written from start when the grammar
    // repeats it there, and notes what the next command may leave out.
    void leave_out_repeated_letter(std::size_t start);
};

// Writes segments as path-data text at decimals (minify drops blanks and leading zeros);
// relative picks the lower-case form; the options "useShorthands",
// "useHorizontalAndVerticalLines" and "useRelativeAbsolute" turn on S/T, H/V and the shorter
// form per segment. An empty list gives "". Throws "Formatting argument out of range" when a
// number is to be written at more than 65535 decimals. general_numbers, when given, tells
// whether a number went through the general writer (PathWriter::general_numbers).
std::string serialize_path(const std::vector<Segment>& segments, std::uint64_t decimals,
                           bool minify, bool relative, const PathOptions& options,
                           bool* general_numbers = nullptr);

// The text of one segment written from the current point with the remembered controls (none
// when absent); empty for a command it cannot write or a geometry that does not match.
std::string segment_to_text(Point current, const Segment& segment, std::uint64_t decimals,
                            bool minify, bool relative, const PathOptions& options,
                            std::optional<Point> cubic_control,
                            std::optional<Point> quadratic_control);

// One command: the letter and its numbers, joined by blanks, or packed when minified; a letter
// without numbers gives the letter alone.
std::string command_text(char letter, std::span<const double> numbers, std::uint64_t decimals,
                         bool minify);
// Appends the text of command_text to out.
void append_command(std::string& out, char letter, std::span<const double> numbers,
                    std::uint64_t decimals, bool minify);

// The segments as absolute path-data text that parses back to exactly the same segments: each
// number in the shortest digits that read back to the same double, an infinity as a number past
// the double range. Throws TarnelError "PathData holding NaN cannot be written exactly".
std::string exact_path_text(const std::vector<Segment>& segments);

// The command-items JSON of segments as compact text, written straight from the segments: the
// text of write_json(PathDataCore::command_items(segments)) without building its value.
std::string command_items_json(const std::vector<Segment>& segments);
// Appends one command item {"args":[...],"command":"X","index":N} to out.
void append_command_item(std::string& out, const Segment& segment);

// True when written path data holds a number that is not finite ("inf", "NaN"): no renderer
// reads it.
bool has_non_finite_number(std::string_view path_text);

// The written text, or TarnelError "{what} has a coordinate that is not a finite number" when it
// holds one: no path text is returned with "inf" or "NaN" in it.
std::string finite_or_refused(std::string text, std::string_view what);

// Python parse_path_json: the command-items JSON of path-data text, written while parsing.
std::string parse_path_json_text(std::string_view path_data);
// Python path_to_absolute (relative false) and path_to_relative: parses and writes in one
// pass, with the options of a parsed path (none on); no segment list is built.
std::string path_text(std::string_view path_data, std::uint64_t decimals, bool minify,
                      bool relative);

}  // namespace tarnel
