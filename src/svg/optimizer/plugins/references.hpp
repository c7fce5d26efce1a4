#pragma once
// What the geometry and id plugins must know before they change a document: which ids something
// refers to, and which presentation settings an element draws with (its own or inherited).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pathdata/path.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/xml/tree.hpp"

namespace tarnel {

// Every place a document may name an id from: attribute values, text, CDATA sections and comments
// (NUL-separated, so "#" followed by an id can be looked up wherever it stands), and the ids that
// animation timing (begin, end) and accessibility attributes name without a "#". The ids of the
// document are all looked up at once when it is read, in time linear in the text and the ids.
struct IdReferences {
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    using IdSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

    std::string text;
    IdSet ids;    // every id of the document when it was read (none kept when the text is empty)
    IdSet named;  // those some "#" is directly followed by

    // True when some "#" is directly followed by the id.
    bool referenced(std::string_view id) const;
};

// The references of the whole tree below and including the root.
IdReferences collect_id_references(const SvgElement& root);

// The ids of a tree that IdReferences::referenced would call unreferenced, given every element
// of the tree (walk_mut): sorted and each once, without the sets, as views into the tree's
// attributes, valid while it is not changed.
std::vector<std::string_view> unreferenced_ids(std::span<SvgElement* const> elements);

// The id texts that an animation timing value (begin, end) names: the part before the first "."
// of each ";"-separated item, trimmed ("a.click; b.end+1s" names a and b).
void timing_id_names(std::string_view value, std::vector<std::string_view>& out);

// True for attributes whose value is a blank-separated list of ids (aria-labelledby and kin).
bool is_id_list_attribute(std::string_view local);

// The value a style declaration list gives a property (the last declaration wins), or none.
std::optional<std::string_view> style_property(std::string_view style, std::string_view name);

// The value of a presentation property on an element: its style declaration, else its attribute.
std::optional<std::string_view> presentation_value(const SvgElement& element,
                                                   std::string_view name);
// The same, given the element's style attribute already looked up.
std::optional<std::string_view> presentation_value(const SvgElement& element,
                                                   std::optional<std::string_view> style,
                                                   std::string_view name);

// True when the document holds a style element with any text: its rules may set any property on
// any element, so presentation cannot be known from attributes alone.
bool has_style_rules(const SvgElement& root);

// has_style_rules of the root, taken from the pass's facts when it has found it already.
bool has_style_rules(const SvgElement& root, const PluginArgs& args);

// The presentation settings that decide whether an element's geometry may be rewritten without a
// visible change, as inherited down the tree.
struct DrawContext {
    bool stroked = false;     // a stroke is or may be painted
    bool markers = false;     // markers are or may be drawn
    bool dashed = false;      // a dash pattern is or may be set
    bool filled = true;       // fill is not none
    bool fill_url = false;    // fill is a paint server or other reference
    bool stroke_url = false;  // stroke is a paint server or other reference
    double stroke_width = 1;  // in user units; NaN when given in other units
    double miter_limit = 4;   // stroke-miterlimit; infinite when it does not read
    bool short_joins =
        false;  // stroke-linejoin round or bevel: no corner reaches past half the width
    bool plain_miter = true;   // stroke-linejoin miter: a corner past the miter limit is bevelled
    bool square_caps = false;  // stroke-linecap square, or a value not read as butt or round

    bool operator==(const DrawContext&) const = default;
};

// The context of an element from its parent's: properties it sets override, others inherit. With
// unknown_rules (style sheets present) every element counts as stroked, dashed and with markers.
DrawContext child_context(const SvgElement& element, const DrawContext& parent, bool unknown_rules);

// One element of a pre-order walk with its draw context.
struct ElementInContext {
    SvgElement* element;
    DrawContext context;
};

// Every element below and including the root in pre-order, each with its context (explicit stack).
std::vector<ElementInContext> walk_with_context(SvgElement& root, bool unknown_rules);

// The end of the number text that starts at i: sign, digits, fraction, exponent letter with its
// own sign and digits (the letter is taken even without digits after it).
std::size_t number_text_end(std::string_view text, std::size_t i);

// True when path data follows SVG's path grammar to its end (SVG 1.1, section 8.3.9, with SVG
// 2's compact arc flags): a move first, each command with whole groups of numbers, blanks and at
// most one comma between numbers. The path parser reads more leniently (a command without
// numbers, a stray character or a doubled comma taken as a separator); a renderer stops drawing
// at the first error, so rewriting or extending such data would change the drawing.
bool follows_path_grammar(std::string_view d);

// Reads path data that follows the path grammar whole into segments (parse_path_into), in one
// reading: false, with segments unspecified, when it does not follow it; the parser's error
// when it does and still does not parse (no command at all, a number out of range).
bool parse_grammatical_path(std::string_view d, std::vector<Segment>& segments);

// True when the element itself sets a clip path, mask, filter or CSS transform: its own user
// space matters to something besides its geometry.
bool has_own_effects(const SvgElement& element);

}  // namespace tarnel
