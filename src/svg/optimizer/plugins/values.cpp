// Number and id plugins: shorter numbers in attribute values, ids nobody refers to removed, and
// ids prefixed together with every reference to them. The path-data plugins are in
// convert_path_data.cpp and merge_paths.cpp.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/numbers.hpp"
#include "common/text.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/optimizer/plugins/references.hpp"
#include "svg/xml/tree.hpp"

namespace tarnel {

namespace {

// Attributes whose values are always rewritten as numbers.
constexpr std::string_view NUMERIC_ATTRIBUTES[] = {"x",
                                                   "y",
                                                   "x1",
                                                   "y1",
                                                   "x2",
                                                   "y2",
                                                   "cx",
                                                   "cy",
                                                   "r",
                                                   "rx",
                                                   "ry",
                                                   "width",
                                                   "height",
                                                   "stroke-width",
                                                   "opacity",
                                                   "fill-opacity",
                                                   "stroke-opacity"};

// Attributes that are names or clock values rather than numbers, even when they look like
// numbers: an id of 1.50 written 1.5 would lose every "#1.50" reference, a class its style
// rules, and a clock value of .5 is not valid SMIL (it needs a digit before the point).
constexpr std::string_view NAME_ATTRIBUTES[] = {"id",  "class",     "begin", "end",
                                                "dur", "repeatDur", "min",   "max"};

// What cleanupNumericValues does with an attribute, by its local name.
enum class NameKind { Other, Numeric, Kept };

// The kind of a local name: Numeric for NUMERIC_ATTRIBUTES, Kept for NAME_ATTRIBUTES and "d"
// (path data, which the path plugins write), Other for the rest. Every attribute of every
// element is asked: by length first, which answers most names (fill, transform...) at once,
// then against the one to four listed names of that length.
constexpr NameKind name_kind(std::string_view name) {
    const auto is = [name](std::string_view listed) { return name == listed; };
    switch (name.size()) {
        case 1: {
            const char ch = name[0];
            if (ch == 'x' || ch == 'y' || ch == 'r') return NameKind::Numeric;
            return ch == 'd' ? NameKind::Kept : NameKind::Other;
        }
        case 2: {
            const char first = name[0];
            const char second = name[1];
            if (first == 'i') return second == 'd' ? NameKind::Kept : NameKind::Other;
            if (first == 'x' || first == 'y') {
                return second == '1' || second == '2' ? NameKind::Numeric : NameKind::Other;
            }
            if (first == 'c' || first == 'r') {
                return second == 'x' || second == 'y' ? NameKind::Numeric : NameKind::Other;
            }
            return NameKind::Other;
        }
        case 3:
            return is("end") || is("dur") || is("min") || is("max") ? NameKind::Kept
                                                                    : NameKind::Other;
        case 5:
            if (is("width")) return NameKind::Numeric;
            return is("class") || is("begin") ? NameKind::Kept : NameKind::Other;
        case 6:
            return is("height") ? NameKind::Numeric : NameKind::Other;
        case 7:
            return is("opacity") ? NameKind::Numeric : NameKind::Other;
        case 9:
            return is("repeatDur") ? NameKind::Kept : NameKind::Other;
        case 12:
            return is("stroke-width") || is("fill-opacity") ? NameKind::Numeric : NameKind::Other;
        case 14:
            return is("stroke-opacity") ? NameKind::Numeric : NameKind::Other;
        default:
            return NameKind::Other;
    }
}

constexpr bool name_kinds_agree() {
    for (std::string_view name : NUMERIC_ATTRIBUTES) {
        if (name_kind(name) != NameKind::Numeric) return false;
    }
    for (std::string_view name : NAME_ATTRIBUTES) {
        if (name_kind(name) != NameKind::Kept) return false;
    }
    return name_kind("d") == NameKind::Kept && name_kind("z") == NameKind::Other &&
           name_kind("x3") == NameKind::Other && name_kind("cr") == NameKind::Other &&
           name_kind("fill") == NameKind::Other;
}
static_assert(name_kinds_agree(), "every listed name is told by its kind");

// Digits and "+-.eE, ": the characters of a plain number list. Looked up in a table: every byte
// of every attribute value up to its first other character is asked, and a chain of tests per
// byte branches on the data.
constexpr std::array<bool, 256> NUMERIC_CHARS = [] {
    std::array<bool, 256> table{};
    for (char ch : std::string_view("0123456789+-.eE, ")) {
        table[static_cast<unsigned char>(ch)] = true;
    }
    return table;
}();

bool is_numeric_char(char ch) {
    return NUMERIC_CHARS[static_cast<unsigned char>(ch)];
}

bool is_number_start(char ch) {
    return is_ascii_digit(ch) || ch == '+' || ch == '-' || ch == '.';
}

// True for a whole number that append_number writes back as it stands: digits without a sign
// or a leading zero, few enough to be exact in a double.
bool is_plain_whole_number(std::string_view text) {
    if (text.empty() || text.size() > 15 || (text.size() > 1 && text[0] == '0')) return false;
    return std::all_of(text.begin(), text.end(), is_ascii_digit);
}

// True for a number with a fraction that append_number writes back as it stands: an optional
// "-", digits without a leading zero, a point and at most decimals digits ending in a nonzero
// one, where the digits before the point and the decimals come to 15 at most. The double read
// is then the nearest to the text, and rounding it at decimals places within a double's 15
// exact digits gives the text again; the zeros append_number pads with it also strips.
bool is_plain_short_decimal(std::string_view text, std::uint64_t decimals) {
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::size_t whole_start = i;
    while (i < text.size() && is_ascii_digit(text[i])) ++i;
    const std::size_t whole = i - whole_start;
    if (whole == 0 || text[whole_start] == '0' || whole + decimals > 15) return false;
    if (i >= text.size() || text[i] != '.') return false;
    const std::size_t point = i++;
    while (i < text.size() && is_ascii_digit(text[i])) ++i;
    const std::size_t fraction = i - point - 1;
    return i == text.size() && fraction > 0 && fraction <= decimals && text.back() != '0';
}

// The value with every readable number written by fmt_number (minified); the rest unchanged.
// With never_longer, a number whose text would get longer (1e3 as 1000) stays as written. None
// when no number was written again (plain whole numbers stay as they are).
std::optional<std::string> cleaned_numbers(std::string_view value, std::uint64_t decimals,
                                           bool never_longer) {
    std::string out;
    std::size_t copied = 0;
    std::size_t i = 0;
    while (i < value.size()) {
        if (!is_number_start(value[i])) {
            ++i;
            continue;
        }
        const std::size_t end = number_text_end(value, i);
        const std::string_view text = value.substr(i, end - i);
        // Out of range decimals must still reach append_number, which refuses them.
        if ((decimals <= MAX_DECIMALS && is_plain_whole_number(text)) ||
            is_plain_short_decimal(text, decimals)) {
            i = end;
            continue;
        }
        // A number that overflows stays as written: "inf" is no number a renderer reads.
        const auto number = parse_decimal(text);
        if (number && std::isfinite(*number)) {
            if (copied == 0) out.reserve(value.size());
            out.append(value.substr(copied, i - copied));
            const std::size_t at = out.size();
            append_number(out, *number, decimals, true);
            if (never_longer && out.size() - at > text.size()) {
                out.resize(at);
                out.append(text);
            }
            copied = end;
        }
        i = end;
    }
    if (copied == 0) return std::nullopt;
    out.append(value.substr(copied));
    return out;
}

}  // namespace

void cleanup_numeric_values(SvgElement& root, const PluginArgs& args) {
    std::vector<SvgElement*> elements;
    walk_mut(root, elements);
    for (SvgElement* element : elements) {
        for (SvgAttribute& attribute : element->attributes) {
            // A listed name holds no prefix, so a key of a listed name is its own local name;
            // a prefixed key's local name is looked for only when its value is all number
            // characters, which few values of other attributes are.
            const std::string_view key = attribute.name;
            const NameKind kind = name_kind(key);
            if (kind == NameKind::Kept) continue;
            if (kind == NameKind::Other) {
                if (!std::all_of(attribute.value.begin(), attribute.value.end(), is_numeric_char)) {
                    continue;
                }
                const std::string_view local = local_name(key);
                if (local.size() != key.size() && name_kind(local) == NameKind::Kept) continue;
            }
            std::optional<std::string> cleaned =
                cleaned_numbers(attribute.value, args.decimals, args.never_longer);
            if (cleaned && *cleaned != attribute.value) attribute.value = std::move(*cleaned);
        }
    }
}

void cleanup_ids(SvgElement& root, const PluginArgs&) {
    std::vector<SvgElement*> elements;
    walk_mut(root, elements);
    // Most documents have no id at all: then there is nothing to look up.
    if (std::none_of(elements.begin(), elements.end(),
                     [](const SvgElement* element) { return attr_value(*element, "id"); })) {
        return;
    }
    // Every element is judged before any id goes: the ids found are views into the tree.
    const std::vector<std::string_view> unreferenced = unreferenced_ids(elements);
    if (unreferenced.empty()) return;
    std::erase_if(elements, [&](const SvgElement* element) {
        const auto id = attr_value(*element, "id");
        return !id || !std::binary_search(unreferenced.begin(), unreferenced.end(), *id);
    });
    for (SvgElement* element : elements) attr_remove(*element, "id");
}

namespace {

// Hashes texts and views alike, so that views look up without a copy.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

using IdMap = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// The new id of an old one, or nullptr.
const std::string* new_id(const IdMap& ids, std::string_view old) {
    const auto found = ids.find(old);
    return found == ids.end() ? nullptr : &found->second;
}

// Every url(#old) (quoted or not, blanks allowed inside the brackets) and url(old) written to
// the new id; the rest of the text unchanged.
std::string rewrite_urls(std::string_view text, const IdMap& ids) {
    std::string out;
    std::size_t copied = 0;
    std::size_t at = 0;
    while ((at = text.find("url(", at)) != std::string_view::npos) {
        std::size_t i = at + 4;
        at = i;
        while (i < text.size() && is_list_blank(text[i])) ++i;
        char quote = 0;
        if (i < text.size() && (text[i] == '"' || text[i] == '\'')) quote = text[i++];
        const bool hash = i < text.size() && text[i] == '#';
        if (hash) ++i;
        const std::size_t start = i;
        std::size_t end = quote ? text.find(quote, start) : text.find(')', start);
        if (end == std::string_view::npos) break;
        if (!quote) {
            while (end > start && is_list_blank(text[end - 1])) --end;
            // A reference without "#" counts only in its bare form, url(old).
            if (!hash && (start != at || text[end] != ')')) continue;
        } else if (!hash) {
            continue;
        }
        if (const std::string* renamed = new_id(ids, text.substr(start, end - start))) {
            out.append(text.substr(copied, start - copied));
            out.append(*renamed);
            copied = end;
        }
        at = end;
    }
    if (copied == 0) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

// A ";"-separated list with each item passed through rewrite (which gives the item's new text,
// or none to keep it).
template <class Rewrite>
std::string rewrite_items(std::string_view value, Rewrite rewrite) {
    std::string out;
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = value.find(';', start);
        if (end == std::string_view::npos) end = value.size();
        const std::string_view item = value.substr(start, end - start);
        if (std::optional<std::string> renamed = rewrite(item)) {
            out += *renamed;
        } else {
            out.append(item);
        }
        if (end < value.size()) out += ';';
        start = end + 1;
    }
    return out;
}

// The item with its trimmed text from offset to offset + length replaced by the new text.
std::string replaced_in_item(std::string_view item, std::string_view trimmed, std::size_t offset,
                             std::size_t length, std::string_view text) {
    const auto lead = static_cast<std::size_t>(trimmed.data() - item.data()) + offset;
    std::string out(item.substr(0, lead));
    out.append(text);
    out.append(item.substr(lead + length));
    return out;
}

// An animation timing list with each "old.event" item naming the new id.
std::string rewrite_timing(std::string_view value, const IdMap& ids) {
    return rewrite_items(value, [&](std::string_view item) -> std::optional<std::string> {
        const std::string_view trimmed = trim_unicode_space(item);
        const std::size_t dot = trimmed.find('.');
        if (dot == std::string_view::npos) return std::nullopt;
        const std::string* renamed = new_id(ids, trimmed.substr(0, dot));
        if (!renamed) return std::nullopt;
        return replaced_in_item(item, trimmed, 0, dot, *renamed);
    });
}

// A blank-separated id list with each old id replaced.
std::string rewrite_id_list(std::string_view value, const IdMap& ids) {
    std::string out;
    std::size_t i = 0;
    while (i < value.size()) {
        const std::size_t start = i;
        while (i < value.size() && !is_list_blank(value[i])) ++i;
        const std::string_view token = value.substr(start, i - start);
        const std::string* renamed = new_id(ids, token);
        out.append(renamed ? std::string_view(*renamed) : token);
        while (i < value.size() && is_list_blank(value[i])) out += value[i++];
    }
    return out;
}

// A "#old" reference (blanks around allowed) written to the new id; none for any other text.
std::optional<std::string> rewrite_fragment(std::string_view value, const IdMap& ids) {
    const std::string_view trimmed = trim_unicode_space(value);
    if (trimmed.empty() || trimmed[0] != '#') return std::nullopt;
    const std::string* renamed = new_id(ids, trimmed.substr(1));
    if (!renamed) return std::nullopt;
    return replaced_in_item(value, trimmed, 1, trimmed.size() - 1, *renamed);
}

// True for an animation element that sets a link: its values are references.
bool animates_link(const SvgElement& element) {
    if (element.name != "set" && element.name != "animate") return false;
    const auto target = attr_value(element, "attributeName");
    return target && local_name(trim_unicode_space(*target)) == "href";
}

// One attribute value with its references to old ids rewritten: a link ("#old"), the values of
// an animation of a link, url(#old) anywhere, ids named by timing and accessibility lists. A
// "#" elsewhere (a colour such as #abc) is no reference and stays.
std::string rewrite_value(std::string_view local, std::string_view value, const IdMap& ids,
                          bool link_animation) {
    const bool link_values = link_animation && (local == "to" || local == "from" || local == "by");
    if (local == "href" || link_values) {
        if (auto renamed = rewrite_fragment(value, ids)) return *renamed;
    }
    if (link_animation && local == "values") {
        return rewrite_items(value,
                             [&](std::string_view item) { return rewrite_fragment(item, ids); });
    }
    if (local == "begin" || local == "end") return rewrite_urls(rewrite_timing(value, ids), ids);
    if (is_id_list_attribute(local)) return rewrite_id_list(value, ids);
    return rewrite_urls(value, ids);
}

bool is_css_name_char(char ch) {
    return is_ascii_digit(ch) || is_ascii_letter(ch) || ch == '-' || ch == '_' ||
           static_cast<unsigned char>(ch) >= 0x80;
}

// A style sheet with id selectors (#old outside declaration blocks) and url references to old
// ids rewritten. Strings and comments are passed over; a block whose prelude begins with "@"
// holds rules, any other block declarations (where "#abc" is a colour).
std::string rewrite_style_sheet(std::string_view sheet, const IdMap& ids) {
    const std::string text = rewrite_urls(sheet, ids);
    std::string out;
    out.reserve(text.size());
    std::vector<bool> rule_blocks{true};  // innermost last: does it hold rules?
    std::size_t prelude = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        if (ch == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? text.size() : end + 2;
            out.append(text, i, stop - i);
            i = stop;
            continue;
        }
        if (ch == '"' || ch == '\'') {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != ch) end += text[end] == '\\' ? 2 : 1;
            const std::size_t stop = std::min(end + 1, text.size());
            out.append(text, i, stop - i);
            i = stop;
            continue;
        }
        if (ch == '{') {
            const std::string_view head =
                trim_unicode_space(std::string_view(text).substr(prelude, i - prelude));
            rule_blocks.push_back(!head.empty() && head[0] == '@');
            prelude = i + 1;
        } else if (ch == '}') {
            if (rule_blocks.size() > 1) rule_blocks.pop_back();
            prelude = i + 1;
        } else if (ch == ';') {
            prelude = i + 1;
        } else if (ch == '#' && rule_blocks.back()) {
            std::size_t end = i + 1;
            while (end < text.size() && is_css_name_char(text[end])) ++end;
            const std::string_view name = std::string_view(text).substr(i + 1, end - i - 1);
            if (const std::string* renamed = new_id(ids, name)) {
                out += '#';
                out.append(*renamed);
                i = end;
                continue;
            }
        }
        out += ch;
        ++i;
    }
    return out;
}

}  // namespace

void prefix_ids(SvgElement& root, const PluginArgs& args) {
    std::string prefix = "prefix";
    if (const JsonValue* given = args.params.find("prefix")) {
        if (const auto* text = std::get_if<std::string>(&given->v)) prefix = *text;
    }
    std::vector<SvgElement*> elements;
    walk_mut(root, elements);
    IdMap ids;
    for (SvgElement* element : elements) {
        const auto old = attr_value(*element, "id");
        if (!old) continue;
        std::string renamed = prefix + std::string(*old);
        ids[std::string(*old)] = renamed;
        element->attributes.set("id", std::move(renamed));
    }
    if (ids.empty()) return;
    for (SvgElement* element : elements) {
        const bool link_animation = animates_link(*element);
        for (SvgAttribute& attribute : element->attributes) {
            const std::string_view local = local_name(attribute.name);
            if (local == "id") continue;
            std::string rewritten = rewrite_value(local, attribute.value, ids, link_animation);
            if (rewritten != attribute.value) attribute.value = std::move(rewritten);
        }
        if (element->name != "style") continue;
        for (SvgNode& node : element->children) {
            if (auto* run = std::get_if<SvgText>(&node.value)) {
                run->text = rewrite_style_sheet(run->text, ids);
            } else if (auto* cdata = std::get_if<SvgCData>(&node.value)) {
                cdata->text = rewrite_style_sheet(cdata->text, ids);
            }
        }
    }
}

}  // namespace tarnel
