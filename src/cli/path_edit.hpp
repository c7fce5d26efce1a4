#pragma once
// The path command's editing routines: raw path data, and the d attributes of an SVG text found
// by a byte scan that leaves every other byte of the text as it was; the document optimizer may
// run once before or once after the edit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "svg/optimizer/optimizer_options.hpp"

namespace tarnel {

// One d attribute found by find_d_attributes.
struct DAttribute {
    std::size_t start = 0;  // index of the letter d
    std::size_t end = 0;    // index just after the closing quote
    char quote = '"';       // the apostrophe or double quote around the value
    std::string value;      // the bytes between the quotes, undecoded and untrimmed
};

// Every d attribute of a text in text order, found without reading it as XML: a d not preceded
// by an ASCII letter or digit, optional blanks, "=", optional blanks, a quote and a later
// occurrence of the same quote. Never fails; linear in the text.
std::vector<DAttribute> find_d_attributes(std::string_view text);

// Trims the path text, parses it, applies the operations in order and writes it back at the
// decimals, optionally minified. With before (after) the optimizer runs over the path first
// (last), with the options or, when none, the optimizer's defaults. Throws the first error.
std::string edit_path_data(std::string_view text, const std::vector<std::string>& ops,
                           std::uint64_t decimals, bool minify, const OptimizeOptionsCore* options,
                           bool before, bool after);

// Rewrites the selected d attributes of an SVG text with edit_path_data (no optimizer pass per
// attribute); without operations every attribute stays as it is. With enabled, the optimizer
// runs over the whole document before the edit when order is "before", after it when "after".
// The selector is "all" or a comma list of positions (blanks around pieces and empty pieces
// allowed). Throws "No path d attributes found in SVG input" (operations but no attribute),
// "select index must be a non-negative integer: {piece}", "select index {n} is out of range;
// file has {count} path d attributes", or an edit's or the optimizer's error.
std::string edit_svg_text(std::string_view text, std::string_view select,
                          const std::vector<std::string>& ops, std::uint64_t decimals, bool minify,
                          std::optional<OptimizeOptionsCore> options, std::string_view order,
                          bool enabled);

// Optimizes raw path data: a one-path document through the optimizer, then the value of its
// first d attribute. Throws "--tarnel-datauri cannot be used when optimizing raw path d data",
// the optimizer's error, or "Optimizer removed or could not return a path d attribute".
std::string optimize_path_data(std::string_view text, OptimizeOptionsCore options);

}  // namespace tarnel
