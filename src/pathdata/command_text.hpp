#pragma once
// The command text writers behind the path writer (serialize.cpp), in command_text.cpp: one
// command's letter and numbers as text on the packed route, the split route or the general
// writer, in one form or the shorter of two. Only the path writer includes this header.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/short_number.hpp"

namespace tarnel::path_commands {

// A segment's command as written from the writer's state, in both forms: the upper-case letter
// (0 for a segment that cannot be written), the absolute numbers and the relative ones (each
// coordinate less the current point; an arc's radii, rotation and flags stay). The segment is
// read once for both.
struct CommandForms {
    char letter = 0;
    std::size_t count = 0;
    double absolute[7];
    double relative[7];

    char relative_letter() const { return static_cast<char>(letter | 0x20); }
    std::span<const double> absolute_numbers() const { return {absolute, count}; }
    std::span<const double> relative_numbers() const { return {relative, count}; }
};

// Room for the text of a ShortCommand: a letter and seven numbers, each after a blank.
constexpr std::size_t COMMAND_TEXT_MAX = 1 + 7 * (1 + SHORT_NUMBER_MAX);

// Room for a packed command's text: the letter and seven numbers of a blank, a sign, 4 whole
// digits, a point and 6 decimals, with 8 bytes beyond for the last store.
constexpr std::size_t PACKED_TEXT_ROOM = 1 + 7 * 13 + 8;

// Room at the write position for a command on the packed route and on the split route, a blank
// before it included.
constexpr std::size_t PACKED_ROOM = 1 + PACKED_TEXT_ROOM;
constexpr std::size_t SPLIT_ROOM = 1 + COMMAND_TEXT_MAX + 24;

// Each writes one command's text at p (with the room above) and returns its end, or nullptr when
// a number is beyond its route (what was written past p is then no text).
char* packed_form(char* p, char letter, std::span<const double> numbers, std::uint64_t decimals,
                  bool minify);
// The letter a compact writer may leave out (0 for none: every letter is written) and the text
// written before the command (its first end bytes). Choosing between two forms, a form that may
// leave out its letter counts a byte less.
struct Repeat {
    char letter = 0;
    const std::string* text = nullptr;
    std::size_t end = 0;

    // True when a command of this letter whose text starts with a minus sign or a point reads
    // the same without its letter: nothing joins its first number to the one before. Whether
    // that number holds a point is looked up only for a point.
    bool drops(char command_letter, bool negative, bool starts_with_point) const {
        return command_letter == letter && (negative || (starts_with_point && after_point()));
    }
    bool after_point() const {
        std::size_t i = end;
        while (i > 0 && (*text)[i - 1] >= '0' && (*text)[i - 1] <= '9') --i;
        return i > 0 && (*text)[i - 1] == '.';
    }
};

char* shorter_packed_form(char* p, const CommandForms& forms, std::uint64_t decimals, bool minify,
                          const Repeat& repeat);
char* split_form(char* p, char letter, std::span<const double> numbers, std::uint64_t decimals,
                 bool minify);
char* shorter_split_form(char* p, const CommandForms& forms, std::uint64_t decimals, bool minify,
                         const Repeat& repeat);
bool append_split_or_general(std::string& out, char letter, std::span<const double> numbers,
                             std::uint64_t decimals, bool minify);
bool append_command_within(std::string& out, char letter, std::span<const double> numbers,
                           std::uint64_t decimals, bool minify, std::size_t limit,
                           bool exponents = false);

}  // namespace tarnel::path_commands
