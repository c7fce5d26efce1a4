// Editing raw path data and the d attributes of SVG text in place.

#include "cli/path_edit.hpp"

#include <limits>

#include "cli/args.hpp"
#include "common/error.hpp"
#include "common/markup.hpp"
#include "common/text.hpp"
#include "pathdata/path.hpp"
#include "pathdata/serialize.hpp"
#include "svg/optimizer/optimizer.hpp"

namespace tarnel {
namespace {

// The blanks allowed around the "=" of an attribute: tab, line feed, form feed, carriage
// return and space (not vertical tab).
bool is_attribute_blank(char ch) {
    return ch == '\t' || ch == '\n' || ch == '\f' || ch == '\r' || ch == ' ';
}

// Returns the first index at or after i that is not an attribute blank, or the text size when only
// blanks remain.
std::size_t skip_blanks(std::string_view text, std::size_t i) {
    while (i < text.size() && is_attribute_blank(text[i])) ++i;
    return i;
}

// The positions a selector picks among count attributes, as one flag per position.
std::vector<bool> resolve_selector(std::string_view select, std::size_t count) {
    if (select == "all") return std::vector<bool>(count, true);
    std::vector<bool> selected(count, false);
    std::size_t start = 0;
    // Walks the comma pieces, including the one after a trailing comma: "1,,2," yields "1", "",
    // "2" and "", and the empty ones are skipped. Repeated indices just set the same flag again,
    // and an empty selector selects nothing.
    while (start <= select.size()) {
        std::size_t comma = select.find(',', start);
        if (comma == std::string_view::npos) comma = select.size();
        const std::string_view piece = trim_unicode_space(select.substr(start, comma - start));
        start = comma + 1;
        if (piece.empty()) continue;
        // The limit is the largest uint64, so the range check against count below is the only
        // bound on the value.
        const auto index = parse_cli_integer(piece, std::numeric_limits<std::uint64_t>::max());
        if (!index) {
            const std::string message =
                "select index must be a non-negative integer: " + std::string(piece);
            throw OptionError(message, message);
        }
        if (*index >= count) {
            throw TarnelError("select index " + std::to_string(*index) +
                              " is out of range; file has " + std::to_string(count) +
                              " path d attributes");
        }
        // The index is below count here, so the cast to size_t cannot cut it.
        selected[static_cast<std::size_t>(*index)] = true;
    }
    return selected;
}

}  // namespace

std::vector<DAttribute> find_d_attributes(std::string_view text) {
    std::vector<DAttribute> found;
    std::size_t p = 0;
    while (p < text.size()) {
        // A d counts only at a word start: in id="x" the d follows i and is skipped.
        if (text[p] != 'd' ||
            (p > 0 && (is_ascii_letter(text[p - 1]) || is_ascii_digit(text[p - 1])))) {
            ++p;
            continue;
        }
        std::size_t q = skip_blanks(text, p + 1);
        const bool has_equals = q < text.size() && text[q] == '=';
        if (has_equals) q = skip_blanks(text, q + 1);
        // Without "=", or with the text ending after it, quote is the NUL byte and the check below
        // steps past this d.
        const char quote = has_equals && q < text.size() ? text[q] : '\0';
        // Every opening quote closes the value opened before it, so a search fails at most
        // once per quote character: the scan stays linear.
        const std::size_t close =
            quote == '\'' || quote == '"' ? text.find(quote, q + 1) : std::string_view::npos;
        if (close == std::string_view::npos) {
            ++p;
            continue;
        }
        found.push_back(
            DAttribute{p, close + 1, quote, std::string(text.substr(q + 1, close - q - 1))});
        // Scanning resumes after the closing quote, so a d inside a value is never taken for an
        // attribute, and the results stay in order without overlaps.
        p = close + 1;
    }
    return found;
}

std::string edit_path_data(std::string_view text, const std::vector<std::string>& ops,
                           std::uint64_t decimals, bool minify, const OptimizeOptionsCore* options,
                           bool before, bool after) {
    // Each optimizer pass gets a record of its own, because optimize_path_data takes its options
    // by value.
    const auto options_copy = [&]() {
        return options != nullptr ? options->clone() : OptimizeOptionsCore{};
    };
    std::string path(trim_unicode_space(text));
    if (before) path = optimize_path_data(path, options_copy());
    PathDataCore parsed = PathDataCore::parse(path);
    for (const std::string& op : ops) parsed.apply_operation(op);
    path = finite_or_refused(
        serialize_path(parsed.segments, decimals, minify, parsed.relative, parsed.options),
        "Edited path data");
    if (after) path = optimize_path_data(path, options_copy());
    return path;
}

std::string edit_svg_text(std::string_view text, std::string_view select,
                          const std::vector<std::string>& ops, std::uint64_t decimals, bool minify,
                          std::optional<OptimizeOptionsCore> options, std::string_view order,
                          bool enabled) {
    if (!options) options.emplace();
    std::string document(text);
    // The attributes are found in the optimized document, so selector positions count its d
    // attributes, not those of the input.
    if (enabled && order == "before") document = optimize_svg_core(document, options->clone());
    const std::vector<DAttribute> attributes = find_d_attributes(document);
    // Without operations, a document with no d attribute passes through unchanged.
    if (!ops.empty() && attributes.empty()) {
        throw TarnelError::from("No path d attributes found in SVG input");
    }
    // The selector is checked even when there are no operations, so a bad or out-of-range index
    // fails regardless.
    const std::vector<bool> selected = resolve_selector(select, attributes.size());
    std::string out;
    out.reserve(document.size());
    std::size_t copied = 0;
    for (std::size_t k = 0; k < attributes.size(); ++k) {
        const DAttribute& attribute = attributes[k];
        // Copies the bytes between the previous attribute's end and this one's start; the scan's
        // order keeps start at or after copied.
        out.append(document, copied, attribute.start - copied);
        // A rewritten attribute loses any blanks around "=": d = 'M0 0' comes back as d='...'.
        if (selected[k] && !ops.empty()) {
            out += "d=";
            out += attribute.quote;
            // The value's raw bytes are edited, with no optimizer pass per attribute.
            out += edit_path_data(attribute.value, ops, decimals, minify, nullptr, false, false);
            out += attribute.quote;
        } else {
            out.append(document, attribute.start, attribute.end - attribute.start);
        }
        copied = attribute.end;
    }
    out.append(document, copied);
    if (enabled && order == "after") out = optimize_svg_core(out, std::move(*options));
    return out;
}

std::string optimize_path_data(std::string_view text, OptimizeOptionsCore options) {
    if (options.datauri) {
        throw TarnelError::from("--tarnel-datauri cannot be used when optimizing raw path d data");
    }
    // The path becomes the d of a one-path SVG document, passed through escape_attr first.
    const std::string document =
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"" + escape_attr(text) + "\"/></svg>";
    std::vector<DAttribute> attributes =
        find_d_attributes(optimize_svg_core(document, std::move(options)));
    if (attributes.empty()) {
        throw TarnelError::from("Optimizer removed or could not return a path d attribute");
    }
    // The first d found in the optimizer's output is taken as the path's result.
    return std::move(attributes.front().value);
}

}  // namespace tarnel
