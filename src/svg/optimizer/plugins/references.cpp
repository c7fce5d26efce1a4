// Id references and inherited presentation, shared by the id, path and transform plugins.

#include "svg/optimizer/plugins/references.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <span>

#include "common/error.hpp"
#include "common/interrupt.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "svg/css/style.hpp"
#include "svg/shapes/shape_path.hpp"

namespace tarnel {

namespace {

// The attributes whose value lists ids by name (WAI-ARIA relationship attributes).
constexpr std::string_view ID_LIST_ATTRIBUTES[] = {
    "aria-labelledby", "aria-describedby", "aria-controls",         "aria-owns",
    "aria-flowto",     "aria-details",     "aria-activedescendant", "aria-errormessage"};

// Appends "#" and each blank-separated item of an id list.
void append_id_list(std::string& text, std::string_view value) {
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && is_list_blank(value[i])) ++i;
        const std::size_t start = i;
        while (i < value.size() && !is_list_blank(value[i])) ++i;
        if (i > start) {
            text += '#';
            text.append(value.substr(start, i - start));
            text += '\0';
        }
    }
}

// is_id_list_attribute of the key's local name, without finding it.
bool is_id_list_key(std::string_view key) {
    return std::any_of(std::begin(ID_LIST_ATTRIBUTES), std::end(ID_LIST_ATTRIBUTES),
                       [key](std::string_view name) { return local_name_is(key, name); });
}

static_assert(
    [] {
        for (std::string_view name : ID_LIST_ATTRIBUTES) {
            const char last = name.back();
            if (last != 'e' && last != 'o' && last != 's' && last != 't' && last != 'y')
                return false;
        }
        return true;
    }(),
    "every id list name ends with a byte gather_references looks for");

// Finds which of a set of ids follow some "#" of a text, in one pass over the text: a trie of
// the texts "#" + id with failure links (Aho-Corasick). Each node is reported at most once, so
// the time is linear in the text and the ids together, however long or alike the ids are. The
// trie is built from the ids sorted and each once, each node's children in a sorted list, so a
// node costs a few words and no table.
class HashReferenceFinder {
public:
    explicit HashReferenceFinder(std::span<const std::string_view> ids) : ids_(ids) {
        ends_.resize(ids_.size());
        std::size_t most = 2;  // a node per byte of every id at most, besides the root and "#"
        for (const std::string_view id : ids_) most += id.size();
        nodes_.reserve(most);
        nodes_.push_back({});     // the root
        nodes_.push_back({'#'});  // "#": every id starts below it
        nodes_[0].first_child = 1;
        std::vector<std::uint32_t> path;  // the nodes of the previous id below "#"
        std::string_view previous;
        for (std::uint32_t index = 0; index < ids_.size(); ++index) {
            const std::string_view id = ids_[index];
            std::size_t shared = 0;
            while (shared < previous.size() && shared < id.size() &&
                   previous[shared] == id[shared]) {
                ++shared;
            }
            // The previous id's node at this depth is the last child so far of the parent.
            std::uint32_t last_child = shared < path.size() ? path[shared] : NONE;
            path.resize(shared);
            std::uint32_t node = shared == 0 ? 1 : path[shared - 1];
            for (std::size_t k = shared; k < id.size(); ++k) {
                const auto child = static_cast<std::uint32_t>(nodes_.size());
                nodes_.push_back({id[k]});
                if (last_child != NONE) {
                    nodes_[last_child].next_sibling = child;
                } else {
                    nodes_[node].first_child = child;
                }
                last_child = NONE;
                path.push_back(child);
                node = child;
            }
            nodes_[node].id = index;
            ends_[index] = node;
            previous = id;
        }
        link();
    }

    // Marks every id found after a "#" of the text.
    void find(std::string_view text) {
        std::uint32_t node = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // At the root only a "#" leads anywhere, and the root reports nothing: the bytes
            // before the next "#" are passed over at once.
            if (node == 0 && text[i] != '#') {
                i = text.find('#', i);
                if (i == std::string_view::npos) break;
            }
            node = step(node, text[i]);
            for (std::uint32_t out = nodes_[node].id != NONE ? node : nodes_[node].output;
                 out != NONE && !nodes_[out].reported; out = nodes_[out].output) {
                nodes_[out].reported = true;
            }
        }
    }

    // True when find met the id at that place of the list.
    bool named(std::size_t index) const { return nodes_[ends_[index]].reported; }

private:
    static constexpr std::uint32_t NONE = 0xffffffffu;

    struct Node {
        char ch = 0;
        bool reported = false;
        std::uint32_t first_child = NONE;
        std::uint32_t next_sibling = NONE;  // children in ascending byte order
        std::uint32_t fail = 0;
        std::uint32_t output = NONE;  // the nearest node on the failure chain that ends an id
        std::uint32_t id = NONE;      // the id that ends here, by its index in ids_
    };

    std::uint32_t child(std::uint32_t node, char ch) const {
        const auto wanted = static_cast<unsigned char>(ch);
        for (std::uint32_t c = nodes_[node].first_child; c != NONE; c = nodes_[c].next_sibling) {
            const auto have = static_cast<unsigned char>(nodes_[c].ch);
            if (have == wanted) return c;
            if (have > wanted) break;
        }
        return NONE;
    }

    std::uint32_t step(std::uint32_t node, char ch) const {
        while (true) {
            const std::uint32_t next = child(node, ch);
            if (next != NONE) return next;
            if (node == 0) return 0;
            node = nodes_[node].fail;
        }
    }

    // Failure and output links, breadth first from "#" (whose failure is the root).
    void link() {
        std::vector<std::uint32_t> queue;
        queue.reserve(nodes_.size());
        queue.push_back(1);
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const std::uint32_t node = queue[head];
            for (std::uint32_t next = nodes_[node].first_child; next != NONE;
                 next = nodes_[next].next_sibling) {
                nodes_[next].fail = step(nodes_[node].fail, nodes_[next].ch);
                const Node& target = nodes_[nodes_[next].fail];
                nodes_[next].output = target.id != NONE ? nodes_[next].fail : target.output;
                queue.push_back(next);
            }
        }
    }

    std::span<const std::string_view> ids_;
    std::vector<std::uint32_t> ends_;  // the node each id ends at
    std::vector<Node> nodes_;
};

// The texts a reference may stand in and the ids of the document (views into its attributes,
// in document order), in one walk: each attribute value or text that holds a "#" is handed to
// add_text as it stands, and "#" with each id that timing and id-list attributes name without
// one is appended to names, each followed by a NUL.
template <class Element, class AddText>
void gather_references(std::span<Element* const> elements, AddText&& add_text,
                       std::string& names_text, std::vector<std::string_view>& ids) {
    std::vector<std::string_view> names;
    for (const SvgElement* element : elements) {
        check_interrupt();
        for (const SvgAttribute& attribute : element->attributes) {
            // Only a "#" starts a reference, and none runs past its value: values without one
            // (path data, most of the text) need not be kept.
            if (attribute.value.find('#') != std::string::npos) add_text(attribute.value);
            // Only id, begin, end and the aria- id lists name ids without a "#". Each is told by
            // the key's last byte, then by the key's end, without finding its local name.
            const std::string_view key = attribute.name;
            if (key.empty()) continue;
            bool timing = false;
            switch (key.back()) {
                case 'd':
                    if (local_name_is(key, "id")) {
                        ids.push_back(attribute.value);
                        continue;
                    }
                    timing = local_name_is(key, "end");
                    break;
                case 'n':
                    timing = local_name_is(key, "begin");
                    break;
                case 'e':
                case 'o':
                case 's':
                case 't':
                case 'y':
                    if (is_id_list_key(key)) append_id_list(names_text, attribute.value);
                    continue;
                default:
                    continue;
            }
            if (!timing) continue;
            names.clear();
            timing_id_names(attribute.value, names);
            for (std::string_view name : names) {
                names_text += '#';
                names_text.append(name);
                names_text += '\0';
            }
        }
        for (const SvgNode& node : element->children) {
            const std::string* content = nullptr;
            if (const auto* run = std::get_if<SvgText>(&node.value)) {
                content = &run->text;
            } else if (const auto* cdata = std::get_if<SvgCData>(&node.value)) {
                content = &cdata->text;
            } else if (const auto* comment = std::get_if<SvgComment>(&node.value)) {
                content = &comment->text;
            } else if (const auto* pi = std::get_if<SvgProcessingInstruction>(&node.value)) {
                content = &pi->data;
            }
            if (content != nullptr && content->find('#') != std::string::npos) add_text(*content);
        }
    }
}

// False when no "#" of the texts is followed by the first byte of an id of one byte or the
// first two bytes of a longer one: then none is named, and the finder need not be built. Most
// documents' "#"s start colours, which seldom begin as an id does. The pairs are kept as bits
// of a small table, where two pairs may share a bit: a shared bit only sends the texts to the
// finder.
bool may_name_any(std::span<const std::string_view> texts, std::span<const std::string_view> ids) {
    std::array<std::uint64_t, 4> singles{};  // first bytes of one-byte ids
    std::array<std::uint64_t, 64> pairs{};   // 4,096 bits for the first two bytes
    const auto pair_bit = [](unsigned char first, unsigned char second) {
        return static_cast<std::size_t>((first << 4 ^ second) & 4095u);
    };
    for (const std::string_view id : ids) {
        if (id.empty()) return true;  // named by any "#"
        const auto first = static_cast<unsigned char>(id[0]);
        if (id.size() == 1) {
            singles[first >> 6] |= std::uint64_t{1} << (first & 63);
        } else {
            const std::size_t bit = pair_bit(first, static_cast<unsigned char>(id[1]));
            pairs[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        }
    }
    for (const std::string_view text : texts) {
        for (std::size_t at = text.find('#'); at != std::string_view::npos;
             at = text.find('#', at + 1)) {
            if (at + 1 >= text.size()) break;
            const auto first = static_cast<unsigned char>(text[at + 1]);
            if ((singles[first >> 6] >> (first & 63)) & 1) return true;
            if (at + 2 >= text.size()) continue;
            const std::size_t bit = pair_bit(first, static_cast<unsigned char>(text[at + 2]));
            if ((pairs[bit >> 6] >> (bit & 63)) & 1) return true;
        }
    }
    return false;
}

// Sorts the ids and keeps each once.
void sort_unique(std::vector<std::string_view>& ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace

bool IdReferences::referenced(std::string_view id) const {
    if (text.empty()) return false;
    if (named.contains(id)) return true;
    if (ids.contains(id)) return false;
    // An id the document did not have when it was read: looked up on its own.
    std::string wanted = "#";
    wanted.append(id);
    return text.find(wanted) != std::string::npos;
}

IdReferences collect_id_references(const SvgElement& root) {
    IdReferences refs;
    std::vector<std::string_view> ids;
    std::vector<const SvgElement*> elements;
    walk_ref(root, elements);
    std::string& text = refs.text;
    gather_references(
        std::span<const SvgElement* const>(elements),
        [&text](std::string_view value) {
            text.append(value);
            text += '\0';
        },
        text, ids);
    // Without a "#" in the text no id is named, whichever the document has: the sets stay
    // empty and every lookup ends at the empty text.
    if (refs.text.empty()) return refs;
    sort_unique(ids);
    for (const std::string_view id : ids) refs.ids.emplace(id);
    if (ids.empty()) return refs;
    HashReferenceFinder finder(ids);
    finder.find(refs.text);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (finder.named(i)) refs.named.emplace(ids[i]);
    }
    return refs;
}

std::vector<std::string_view> unreferenced_ids(std::span<SvgElement* const> elements) {
    // The texts are looked at where they stand: a reference runs past none of them, and most
    // (colours) name no id.
    std::vector<std::string_view> texts;
    texts.reserve(32);
    std::string names;
    std::vector<std::string_view> ids;
    gather_references(
        elements, [&texts](std::string_view value) { texts.push_back(value); }, names, ids);
    if (!names.empty()) texts.push_back(names);
    sort_unique(ids);
    // As IdReferences::referenced answers for the ids the document has: named after some "#",
    // and none without any text holding a "#".
    if (texts.empty() || ids.empty() || !may_name_any(texts, ids)) return ids;
    HashReferenceFinder finder(ids);
    for (const std::string_view text : texts) finder.find(text);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!finder.named(i)) ids[kept++] = ids[i];
    }
    ids.resize(kept);
    return ids;
}

void timing_id_names(std::string_view value, std::vector<std::string_view>& out) {
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = value.find(';', start);
        if (end == std::string_view::npos) end = value.size();
        const std::string_view item = trim_unicode_space(value.substr(start, end - start));
        const std::size_t dot = item.find('.');
        if (dot != std::string_view::npos && dot > 0) out.push_back(item.substr(0, dot));
        start = end + 1;
    }
}

bool is_id_list_attribute(std::string_view local) {
    return std::find(std::begin(ID_LIST_ATTRIBUTES), std::end(ID_LIST_ATTRIBUTES), local) !=
           std::end(ID_LIST_ATTRIBUTES);
}

std::optional<std::string_view> style_property(std::string_view style, std::string_view name) {
    std::optional<std::string_view> found;
    if (style.find(name) == std::string_view::npos) return found;
    for_each_declaration(style, [&](std::string_view property, std::string_view value) {
        if (property == name) found = value;
    });
    return found;
}

std::optional<std::string_view> presentation_value(const SvgElement& element,
                                                   std::optional<std::string_view> style,
                                                   std::string_view name) {
    if (style) {
        if (const auto value = style_property(*style, name)) return value;
    }
    return attr_value(element, name);
}

std::optional<std::string_view> presentation_value(const SvgElement& element,
                                                   std::string_view name) {
    return presentation_value(element, attr_value(element, "style"), name);
}

bool has_style_rules(const SvgElement& root) {
    std::vector<const SvgElement*> elements;
    walk_ref(root, elements);
    for (const SvgElement* element : elements) {
        if (std::string_view(element->name) != "style") continue;
        for (const SvgNode& node : element->children) {
            std::string_view text;
            if (const auto* run = std::get_if<SvgText>(&node.value)) text = run->text;
            if (const auto* cdata = std::get_if<SvgCData>(&node.value)) text = cdata->text;
            if (!trim_unicode_space(text).empty()) return true;
        }
    }
    return false;
}

bool has_style_rules(const SvgElement& root, const PluginArgs& args) {
    if (args.facts == nullptr) return has_style_rules(root);
    if (!args.facts->style_rules) args.facts->style_rules = has_style_rules(root);
    return *args.facts->style_rules;
}

namespace {

// The properties a draw context reads, in the order of the slots of DrawValues.
constexpr std::string_view DRAW_PROPERTIES[] = {
    "stroke",          "fill",           "marker-start",     "marker-mid",
    "marker-end",      "marker",         "stroke-dasharray", "stroke-width",
    "stroke-linejoin", "stroke-linecap", "stroke-miterlimit"};
constexpr std::size_t DRAW_PROPERTY_COUNT = std::size(DRAW_PROPERTIES);

// The slot of a property name, or DRAW_PROPERTY_COUNT for the others.
constexpr std::size_t draw_property_slot(std::string_view name) {
    // By length first (most attributes end here), then against the one or two properties of
    // that length. Each slot is named as a constant, so that the comparison is made inline
    // against a text of known length instead of a call per attribute.
    const auto slot_if = [name](std::size_t slot) {
        return DRAW_PROPERTIES[slot] == name ? slot : DRAW_PROPERTY_COUNT;
    };
    const auto either = [](std::size_t first, std::size_t second) {
        return first < DRAW_PROPERTY_COUNT ? first : second;
    };
    switch (name.size()) {
        case 4:
            return slot_if(1);  // fill
        case 6:
            return either(slot_if(0), slot_if(5));  // stroke, marker
        case 10:
            return either(slot_if(3), slot_if(4));  // marker-mid, marker-end
        case 12:
            return either(slot_if(2), slot_if(7));  // marker-start, stroke-width
        case 14:
            return slot_if(9);  // stroke-linecap
        case 15:
            return slot_if(8);  // stroke-linejoin
        case 16:
            return slot_if(6);  // stroke-dasharray
        case 17:
            return slot_if(10);  // stroke-miterlimit
        default:
            return DRAW_PROPERTY_COUNT;
    }
}

constexpr bool draw_slots_agree() {
    for (std::size_t i = 0; i < DRAW_PROPERTY_COUNT; ++i) {
        if (draw_property_slot(DRAW_PROPERTIES[i]) != i) return false;
    }
    return true;
}
static_assert(draw_slots_agree(), "every draw property finds its own slot");

// presentation_value of every draw property, read in one scan of the attributes and of the
// style declarations (each property's last declaration winning over its attribute).
void draw_values(const SvgElement& element,
                 std::array<std::optional<std::string_view>, DRAW_PROPERTY_COUNT>& values) {
    const std::string* style = nullptr;
    for (const SvgAttribute& attribute : element.attributes) {
        const std::string_view key = attribute.name;
        // A key that is a property's name is its own local name (no property name holds a
        // separator): most keys are told without looking for a prefix, which only a key that
        // names nothing here is then scanned for.
        std::size_t slot = draw_property_slot(key);
        if (slot == DRAW_PROPERTY_COUNT) {
            std::string_view local = key;
            if (key != "style") {
                local = local_name(key);
                if (local.size() == key.size()) continue;  // no prefix: nothing drawn here
            }
            if (local == "style") {
                if (style == nullptr) style = &attribute.value;
                continue;
            }
            slot = draw_property_slot(local);
        }
        if (slot < DRAW_PROPERTY_COUNT && !values[slot]) values[slot] = attribute.value;
    }
    if (style == nullptr) return;
    std::array<std::optional<std::string_view>, DRAW_PROPERTY_COUNT> declared;
    for_each_declaration(*style, [&](std::string_view property, std::string_view value) {
        const std::size_t slot = draw_property_slot(property);
        if (slot < DRAW_PROPERTY_COUNT) declared[slot] = value;
    });
    for (std::size_t i = 0; i < DRAW_PROPERTY_COUNT; ++i) {
        if (declared[i]) values[i] = declared[i];
    }
}

}  // namespace

DrawContext child_context(const SvgElement& element, const DrawContext& parent,
                          bool unknown_rules) {
    DrawContext context = parent;
    std::array<std::optional<std::string_view>, DRAW_PROPERTY_COUNT> values;
    draw_values(element, values);
    const auto& [stroke, fill, marker_start, marker_mid, marker_end, marker, dashes, width, join,
                 cap, miter_limit] = values;
    if (stroke) {
        context.stroked = trim_unicode_space(*stroke) != "none";
        context.stroke_url = stroke->find("url(") != std::string_view::npos;
    }
    if (fill) {
        context.fill_url = fill->find("url(") != std::string_view::npos;
        const std::string_view value = trim_unicode_space(*fill);
        if (value != "inherit") context.filled = value != "none";
    }
    // Markers are never cleared here: a "none" for one position leaves the others inherited.
    for (const auto& value : {marker_start, marker_mid, marker_end, marker}) {
        if (value && trim_unicode_space(*value) != "none") context.markers = true;
    }
    if (dashes) {
        const std::string_view value = trim_unicode_space(*dashes);
        context.dashed = !value.empty() && value != "none";
    }
    if (width) context.stroke_width = user_length(*width).value_or(std::nan(""));
    // What a stroke may reach past its outline: a value that does not read is taken at its
    // widest, "inherit" keeps the parent's.
    if (const std::string_view value = join ? trim_unicode_space(*join) : "inherit";
        value != "inherit") {
        context.short_joins = value == "round" || value == "bevel";
        context.plain_miter = value == "miter";
    }
    if (const std::string_view value = cap ? trim_unicode_space(*cap) : "inherit";
        value != "inherit") {
        context.square_caps = value != "butt" && value != "round";
    }
    if (const std::string_view limit = miter_limit ? trim_unicode_space(*miter_limit) : "inherit";
        limit != "inherit") {
        const auto value = parse_decimal(limit);
        context.miter_limit = value && *value >= 1 && std::isfinite(*value)
                                  ? *value
                                  : std::numeric_limits<double>::infinity();
    }
    if (unknown_rules) {
        context.stroked = true;
        context.markers = true;
        context.dashed = true;
    }
    return context;
}

std::vector<ElementInContext> walk_with_context(SvgElement& root, bool unknown_rules) {
    std::vector<ElementInContext> out;
    out.reserve(WALK_RESERVE);
    std::vector<ElementInContext> stack;
    stack.reserve(WALK_RESERVE);
    stack.push_back({&root, child_context(root, DrawContext{}, unknown_rules)});
    while (!stack.empty()) {
        check_interrupt();
        const ElementInContext current = stack.back();
        stack.pop_back();
        out.push_back(current);
        auto& children = current.element->children;
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            if (SvgElement* element = child->element()) {
                stack.push_back({element, child_context(*element, current.context, unknown_rules)});
            }
        }
    }
    return out;
}

std::size_t number_text_end(std::string_view text, std::size_t i) {
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < n && is_ascii_digit(text[i])) ++i;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && is_ascii_digit(text[i])) ++i;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        while (i < n && is_ascii_digit(text[i])) ++i;
    }
    return i;
}

namespace {

// Reads path data by the grammar, from the front.
class PathGrammar : SvgTextCursor {
public:
    explicit PathGrammar(std::string_view d) : SvgTextCursor(d) {}

    bool whole() {
        blanks();
        bool first = true;
        while (i_ < text_.size()) {
            const char command = text_[i_];
            const int count = argument_count(command);
            if (count < 0 || (first && command != 'M' && command != 'm')) return false;
            first = false;
            ++i_;
            blanks();
            if (count > 0 && !groups(command, count)) return false;
        }
        return true;
    }

private:
    static int argument_count(char command) {
        switch (command) {
            case 'Z':
            case 'z':
                return 0;
            case 'H':
            case 'h':
            case 'V':
            case 'v':
                return 1;
            case 'M':
            case 'm':
            case 'L':
            case 'l':
            case 'T':
            case 't':
                return 2;
            case 'S':
            case 's':
            case 'Q':
            case 'q':
                return 4;
            case 'C':
            case 'c':
                return 6;
            case 'A':
            case 'a':
                return 7;
            default:
                return -1;
        }
    }

    bool at_number_start() const {
        if (i_ >= text_.size()) return false;
        const char ch = text_[i_];
        return is_ascii_digit(ch) || ch == '+' || ch == '-' || ch == '.';
    }

    // One or more groups of count arguments; the data then stands at a command or its end.
    bool groups(char command, int count) {
        const bool arc = command == 'A' || command == 'a';
        while (true) {
            for (int k = 0; k < count; ++k) {
                if (k > 0) separator();
                if (arc && (k == 3 || k == 4)) {
                    if (i_ >= text_.size() || (text_[i_] != '0' && text_[i_] != '1')) return false;
                    ++i_;
                } else if (!number()) {
                    return false;
                }
            }
            blanks();
            if (i_ < text_.size() && text_[i_] == ',') {
                separator();
                if (!at_number_start()) return false;
            }
            if (!at_number_start()) return true;
        }
    }
};

}  // namespace

bool follows_path_grammar(std::string_view d) {
    return PathGrammar(d).whole();
}

bool parse_grammatical_path(std::string_view d, std::vector<Segment>& segments) {
    try {
        return parse_path_into(d, segments);
    } catch (const TarnelError&) {
        // The parser stopped before it could tell; the grammar alone decides between its error
        // and a plain no.
        if (follows_path_grammar(d)) throw;
        return false;
    }
}

bool has_own_effects(const SvgElement& element) {
    // The style attribute is looked up once for the three properties.
    const auto style = attr_value(element, "style");
    for (std::string_view name : {"clip-path", "mask", "filter"}) {
        const auto value = presentation_value(element, style, name);
        if (value && trim_unicode_space(*value) != "none") return true;
    }
    return style && style->find("transform") != std::string_view::npos;
}

}  // namespace tarnel
