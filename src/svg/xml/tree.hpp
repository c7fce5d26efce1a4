#pragma once
// The element tree of an SVG document: elements own their attributes (in document order) and
// their children; namespace bindings are shared, immutable chains.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tarnel {

// One attribute: its key (after parsing the local name, or the prefixed name for a namespace
// other than XLink's; any text when a routine adds it) and value.
struct SvgAttribute {
    std::string name;
    std::string value;
};

// Attributes in insertion order: document order after parsing, later additions at the end; a
// changed value keeps its place. Keys are unique.
struct SvgAttributes {
    std::vector<SvgAttribute> items;

    // The value stored under exactly this key, or nullptr. Inline, as attr_value below: the
    // keys asked for are mostly literals.
    const std::string* find(std::string_view key) const {
        for (const SvgAttribute& attribute : items) {
            if (attribute.name == key) return &attribute.value;
        }
        return nullptr;
    }
    std::string* find(std::string_view key) {
        return const_cast<std::string*>(std::as_const(*this).find(key));
    }
    // True when exactly this key is present.
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Sets the value of a key: in place when present, else appended at the end.
    void set(std::string_view key, std::string value);
    // Removes exactly this key; false when it was absent.
    bool erase(std::string_view key);
    std::size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
    auto begin() { return items.begin(); }
    auto end() { return items.end(); }
};

// One namespace binding: a prefix ("" for the default namespace) and its URI ("" undeclares).
struct SvgNamespaceBinding {
    std::string prefix{};
    std::string uri;
};

// One link of a chain of namespace declarations: the bindings declared at one element (sorted by
// prefix, each prefix once) and the scope that encloses it. Shared by every element below it.
struct SvgNamespaceScope {
    std::shared_ptr<const SvgNamespaceScope> parent;
    std::vector<SvgNamespaceBinding> declared;
};

struct SvgNode;

// A namespace URI, shared by every element that resolved to the same one: a document names very
// few, and each element keeps its own, so holding the reader's copy costs no allocation. Reads as
// a string_view; assigning text stores a new copy of its own.
class SvgNamespaceUri {
public:
    SvgNamespaceUri() = default;
    explicit SvgNamespaceUri(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}
    SvgNamespaceUri& operator=(std::string_view text) {
        text_ = text.empty() ? nullptr : std::make_shared<const std::string>(text);
        return *this;
    }
    std::string_view view() const { return text_ ? std::string_view(*text_) : std::string_view(); }
    operator std::string_view() const { return view(); }
    bool empty() const { return view().empty(); }
    // The stored text itself, for sharing it with another element; null when empty.
    const std::shared_ptr<const std::string>& shared() const { return text_; }
    friend bool operator==(const SvgNamespaceUri& a, std::string_view b) { return a.view() == b; }

private:
    std::shared_ptr<const std::string> text_;
};

// One element. A new element has a local name only (no prefix, namespace, bindings, attributes or
// children). Copies and destruction recurse over the nesting, which parsing caps at 1,000.
struct SvgElement {
    // The local name; every element test compares it, case-sensitively.
    std::string name{};
    // The prefix the name was written with; empty when unprefixed.
    std::string prefix{};
    // The namespace URI the reader resolved for the name; empty when none. Never written.
    SvgNamespaceUri namespace_uri{};
    // The declarations in scope here (own and inherited); null when only the built-in ones are.
    std::shared_ptr<const SvgNamespaceScope> namespaces{};
    SvgAttributes attributes{};
    std::vector<SvgNode> children;
};

// A run of character data, decoded.
struct SvgText {
    std::string text;
};

// The text of a comment, between "<!--" and "-->".
struct SvgComment {
    std::string text;
};

// The text of a CDATA section.
struct SvgCData {
    std::string text;
};

// A processing instruction: its target and its data (empty when it has none).
struct SvgProcessingInstruction {
    std::string target;
    std::string data;
};

// One child of an element: exactly one of the five kinds.
struct SvgNode {
    std::variant<SvgElement, SvgText, SvgComment, SvgCData, SvgProcessingInstruction> value;

    // The element this node holds, or nullptr for the other kinds.
    const SvgElement* element() const { return std::get_if<SvgElement>(&value); }
    SvgElement* element() { return std::get_if<SvgElement>(&value); }
};

// The stack of a walk over the tree: the first entries live in the object, so that walking a
// small document allocates nothing; a deeper nesting spills the rest to the heap.
template <class T>
class WalkStack {
public:
    bool empty() const { return size_ == 0; }
    void push(const T& value) {
        if (size_ < INLINE) {
            local_[size_] = value;
        } else {
            spill_.push_back(value);
        }
        ++size_;
    }
    T& back() { return size_ <= INLINE ? local_[size_ - 1] : spill_.back(); }
    void pop() {
        if (size_ > INLINE) spill_.pop_back();
        --size_;
    }

private:
    static constexpr std::size_t INLINE = 32;
    std::array<T, INLINE> local_;
    std::vector<T> spill_;
    std::size_t size_ = 0;
};

// A new element with a local name only (designated initializers would leave `children` out, which
// the compilers warn about: the node type is incomplete inside the element).
SvgElement make_element(std::string name);

// The elements a walk makes room for when it fills a new list: a small document's, so that the
// list is allocated once instead of once per doubling.
inline constexpr std::size_t WALK_RESERVE = 64;

// Appends the element and then, depth first in document order, every element below it
// (pre-order); other children are passed over.
void walk_ref(const SvgElement& root, std::vector<const SvgElement*>& out);

// As walk_ref with changeable elements. The pointers stay valid only while no children list on
// the way from the root to them is changed.
void walk_mut(SvgElement& root, std::vector<SvgElement*>& out);

// The Text and CData children of the element and of every element below it, in document order;
// empty when there are none.
std::string element_text(const SvgElement& element);

// Every binding in scope at the element, sorted by prefix (each prefix once, the innermost
// declaration winning), with the built-in "xml" and "xmlns" bindings and the empty default
// binding added; empty when the element has no bindings of its own or inherited.
std::vector<SvgNamespaceBinding> namespace_bindings(const SvgElement& element);

// The URI bound to a prefix ("" for the default namespace) at the element, or none.
std::optional<std::string_view> lookup_namespace(const SvgElement& element,
                                                 std::string_view prefix);

// local_name of a name of eight bytes or more, which it scans a word at a time.
std::string_view long_local_name(std::string_view name);

// The local part of a name: after its last "}", then after its last ":"; may be empty. Most
// keys are short and looked up often: those are scanned here, a byte at a time.
inline std::string_view local_name(std::string_view name) {
    if (name.size() >= 8) return long_local_name(name);
    for (std::size_t i = name.size(); i > 0; --i) {
        if (name[i - 1] == ':' || name[i - 1] == '}') return name.substr(i);
    }
    return name;
}

// True when local_name(key) equals the name, without building or scanning the key's local name:
// the local name is what follows the key's last ":" or "}", so the key must end with the name
// right after such a separator (or be the name), and a name holding a separator never matches.
inline bool local_name_is(std::string_view key, std::string_view name) {
    if (key.size() < name.size()) return false;
    // The last bytes first: most keys differ there, and the test costs no call.
    if (!name.empty() && key.back() != name.back()) return false;
    if (key.substr(key.size() - name.size()) != name) return false;
    // A byte loop: find_first_of would search the two separators once per byte of the name.
    for (const char ch : name) {
        if (ch == ':' || ch == '}') return false;
    }
    if (key.size() == name.size()) return true;
    const char before = key[key.size() - name.size() - 1];
    return before == ':' || before == '}';
}

// The value of the first attribute (in stored order) whose key's local name equals the wanted
// name byte for byte, an unprefixed key first, so that an element's own attribute wins over a
// prefixed one of another namespace; none when no key matches. Inline: nearly every caller
// names a literal, whose length, last byte and separators are then known where it is compiled,
// and the plugins ask this of every element.
inline std::optional<std::string_view> attr_value(const SvgElement& element,
                                                  std::string_view name) {
    const std::string* first = nullptr;
    for (const SvgAttribute& attribute : element.attributes) {
        if (!local_name_is(attribute.name, name)) continue;
        // The local name ends the key: the same size means no prefix.
        if (attribute.name.size() == name.size()) return std::string_view(attribute.value);
        if (first == nullptr) first = &attribute.value;
    }
    if (first == nullptr) return std::nullopt;
    return std::string_view(*first);
}

// Removes every attribute whose key's local name equals the name; the others keep their order.
void attr_remove(SvgElement& element, std::string_view name);

// The XML namespace URIs of the built-in "xml" and "xmlns" prefixes.
inline constexpr std::string_view XML_NAMESPACE = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view XMLNS_NAMESPACE = "http://www.w3.org/2000/xmlns/";
// The namespace of XLink 1.0 attributes (xlink:href), whose SVG attributes go without prefix.
inline constexpr std::string_view XLINK_NAMESPACE = "http://www.w3.org/1999/xlink";

}  // namespace tarnel
