// Shape and transform plugins: basic shapes become paths, and transforms are pushed down into the
// path data of the shapes and paths below them wherever the drawing stays the same.

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/interrupt.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "pathdata/matrix.hpp"
#include "pathdata/path.hpp"
#include "pathdata/serialize.hpp"
#include "pathdata/shapes.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/optimizer/plugins/references.hpp"
#include "svg/optimizer/plugins/support.hpp"
#include "svg/shapes/shape_path.hpp"
#include "svg/xml/tree.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel {

namespace {

// The attributes a shape loses when it becomes a path.
constexpr std::array<std::string_view, 14> GEOMETRY_ATTRIBUTES = {
    "x", "y", "x1", "y1", "x2", "y2", "cx", "cy", "r", "rx", "ry", "width", "height", "points"};

// The elements whose geometry a transform can be written into.
constexpr std::array<std::string_view, 7> TRANSFORM_SHAPES = {
    "path", "rect", "line", "polyline", "polygon", "circle", "ellipse"};

// Each name is compared as a constant, inline: every element of the document is asked.
bool is_transform_shape(std::string_view name) {
    static_assert(TRANSFORM_SHAPES.size() == 7);
    return name == TRANSFORM_SHAPES[0] || name == TRANSFORM_SHAPES[1] ||
           name == TRANSFORM_SHAPES[2] || name == TRANSFORM_SHAPES[3] ||
           name == TRANSFORM_SHAPES[4] || name == TRANSFORM_SHAPES[5] ||
           name == TRANSFORM_SHAPES[6];
}

// A shape that is not a path yet.
bool is_basic_shape(std::string_view name) {
    return name != "path" && is_transform_shape(name);
}

// The element turned into a path with the given data, in place: its prefix, namespace, bindings,
// other attributes and children stay.
void become_path(SvgElement& element, std::string d) {
    element.name = "path";
    // One pass over the attributes, each removed when its local name is a geometry attribute's.
    std::erase_if(element.attributes.items, [](const SvgAttribute& attribute) {
        const std::string_view name = local_name(attribute.name);
        for (std::string_view geometry : GEOMETRY_ATTRIBUTES) {
            if (geometry == name) return true;
        }
        return false;
    });
    element.attributes.set("d", std::move(d));
}

// How many times the element's name is written: once in an empty element's tag, else in both.
std::size_t name_tags(const SvgElement& element) {
    return element.children.empty() ? 1 : 2;
}

// The bytes the element's geometry takes as written: its name in its tags, and the attributes
// a path made of it would not keep (the geometry attributes and its "d").
std::size_t geometry_length(const SvgElement& element) {
    std::size_t length = std::string_view(element.name).size() * name_tags(element);
    for (const SvgAttribute& attribute : element.attributes) {
        const std::string_view name = local_name(attribute.name);
        bool geometry = name == "d";
        for (std::string_view known : GEOMETRY_ATTRIBUTES) geometry = geometry || known == name;
        if (geometry) length += written_attribute_length(attribute.name, attribute.value);
    }
    return length;
}

// The same bytes once the element is a path with the data d.
std::size_t path_length(const SvgElement& element, std::string_view d) {
    return std::string_view("path").size() * name_tags(element) + written_attribute_length("d", d);
}

// The bytes of the element's transform attribute as written; 0 without one.
std::size_t transform_length(const SvgElement& element) {
    for (const SvgAttribute& attribute : element.attributes) {
        if (local_name(attribute.name) == "transform") {
            return written_attribute_length(attribute.name, attribute.value);
        }
    }
    return 0;
}

// True for the shapes whose path draws differently with markers or dashes: a rect, circle or
// ellipse draws no markers (a path does), and the dashes of a circle or ellipse start where the
// shape's own outline starts and run its way, which those of its path do not.
bool draws_apart_in_context(std::string_view name) {
    return name == "rect" || name == "circle" || name == "ellipse";
}

// True when the path of shape_to_path_d draws like the shape itself in this context (asked only
// of the shapes above).
bool path_draws_alike(const SvgElement& shape, const DrawContext& context) {
    const std::string_view name = shape.name;
    const bool closed_curve = name == "circle" || name == "ellipse";
    if (context.markers) return false;
    return !(context.dashed && context.stroked && closed_curve);
}

// The elements of a tree in pre-order, each with its parent's place, and the draw context of
// those asked: a context is made only for them and their ancestors, once each.
class LazyContexts {
public:
    LazyContexts(SvgElement& root, bool unknown_rules) : unknown_rules_(unknown_rules) {
        frames_.reserve(WALK_RESERVE);
        WalkStack<std::pair<SvgElement*, std::size_t>> stack;
        stack.push({&root, 0});
        while (!stack.empty()) {
            const auto [element, parent] = stack.back();
            stack.pop();
            const std::size_t index = frames_.size();
            frames_.push_back({element, parent, false, {}});
            auto& children = element->children;
            for (auto child = children.rbegin(); child != children.rend(); ++child) {
                if (SvgElement* next = child->element()) stack.push({next, index});
            }
        }
    }

    std::size_t size() const { return frames_.size(); }
    SvgElement& element(std::size_t index) const { return *frames_[index].element; }

    // The context of the element at index, made from the nearest ancestor whose context is
    // known (the root's from the defaults).
    const DrawContext& context(std::size_t index) {
        path_.clear();
        for (std::size_t k = index; !frames_[k].known; k = frames_[k].parent) {
            path_.push_back(k);
            if (k == 0) break;
        }
        for (auto k = path_.rbegin(); k != path_.rend(); ++k) {
            Frame& frame = frames_[*k];
            const DrawContext parent = *k == 0 ? DrawContext{} : frames_[frame.parent].context;
            frame.context = child_context(*frame.element, parent, unknown_rules_);
            frame.known = true;
        }
        return frames_[index].context;
    }

private:
    struct Frame {
        SvgElement* element;
        std::size_t parent;
        bool known;
        DrawContext context;
    };
    std::vector<Frame> frames_;
    std::vector<std::size_t> path_;
    bool unknown_rules_;
};

// True when the shape, written as a path with the data d, takes no more bytes than it does: with
// the data in the form convertPathData will give it when it runs later in the pass (which keeps
// d when that is shorter), else d as it is.
bool path_no_longer(const SvgElement& shape, std::string_view d, const DrawContext& context,
                    const PluginArgs& args, PathDataCore& path) {
    const std::size_t geometry = geometry_length(shape);
    std::size_t length = path_length(shape, d);
    // Rewriting keeps d when its own form is shorter: only a longer d is weighed again, and
    // not when no form can be short enough. A shape's arcs (d is absolute, so each is an "A")
    // take ten bytes at least in any form, two radii, three flags and an end (as "1 1 0 1 0 1
    // 1"), and the move and close four.
    if (length > geometry &&
        path_length(shape, "") + 4 +
                10 * static_cast<std::size_t>(std::count(d.begin(), d.end(), 'A')) >
            geometry) {
        return false;
    }
    if (length > geometry && args.path_data_rewritten_later) {
        try {
            if (parse_grammatical_path(d, path.segments)) {
                if (auto shortest = shortest_path_data(path, context, args.decimals)) {
                    length = std::min(length, path_length(shape, *shortest));
                }
            }
        } catch (const TarnelError&) {
            if (args.decimals > MAX_DECIMALS) throw;
        }
    }
    return length <= geometry;
}

}  // namespace

void convert_shape_to_path(SvgElement& root, const PluginArgs& args) {
    // Most documents hold no shape (or none left after the first of the plugin's two names):
    // then the walk with the drawing context is not needed.
    const bool no_shapes = visit_subtree(
        root, [](const SvgElement& element) { return !is_basic_shape(element.name); });
    if (no_shapes) return;
    // Every element is changed in place, so the walk's pointers stay valid; converting the
    // children of each element, root included, gives the same tree as converting from the
    // leaves upward. Only rects, circles and ellipses ask their context (most elements are
    // paths and groups, which never do).
    LazyContexts walk(root, has_style_rules(root, args));
    std::vector<Segment> segments;  // one list for every shape
    PathDataCore path;              // and one for weighing their paths
    for (std::size_t i = 0; i < walk.size(); ++i) {
        check_interrupt();
        SvgElement& element = walk.element(i);
        if (!is_basic_shape(element.name)) continue;
        if (draws_apart_in_context(element.name) && !path_draws_alike(element, walk.context(i))) {
            continue;
        }
        if (auto d = shape_to_path_d(element, args.precision, segments)) {
            if (args.never_longer && !path_no_longer(element, *d, walk.context(i), args, path)) {
                continue;
            }
            become_path(element, std::move(*d));
        }
    }
}

namespace {

bool is_identity(const AffineMatrix& m) {
    return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0;
}

bool is_finite(const AffineMatrix& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.e) && std::isfinite(m.f);
}

// True when the matrix keeps lengths and angles (a rotation, reflection or translation): a
// stroke drawn through it keeps its width and dashes.
bool keeps_lengths(const AffineMatrix& m) {
    constexpr double tolerance = 1e-9;
    return std::fabs(m.a * m.a + m.b * m.b - 1) <= tolerance &&
           std::fabs(m.c * m.c + m.d * m.d - 1) <= tolerance &&
           std::fabs(m.a * m.c + m.b * m.d) <= tolerance;
}

// Reads a transform list by SVG's grammar (SVG 1.1, section 7.6), from the front.
class TransformGrammar : SvgTextCursor {
public:
    explicit TransformGrammar(std::string_view text) : SvgTextCursor(text) {}

    // True when the whole text is a transform list: functions of the known names, each with
    // its allowed counts of plain numbers (no units), separated by blanks and at most one comma
    // (SVG 2 also lets two functions follow each other directly).
    bool whole_list() {
        blanks();
        bool first = true;
        while (i_ < text_.size()) {
            if (!first) separator();
            if (!function()) return false;
            first = false;
            blanks();
        }
        return true;
    }

private:
    bool function() {
        static constexpr std::pair<std::string_view, std::array<int, 2>> forms[] = {
            {"matrix", {6, 6}}, {"translate", {1, 2}}, {"scale", {1, 2}},
            {"rotate", {1, 3}}, {"skewX", {1, 1}},     {"skewY", {1, 1}}};
        for (const auto& [name, counts] : forms) {
            if (text_.substr(i_, name.size()) != name) continue;
            i_ += name.size();
            blanks();
            if (i_ >= text_.size() || text_[i_] != '(') return false;
            ++i_;
            blanks();
            int count = 0;
            bool separated = true;
            bool comma = false;
            while (i_ < text_.size() && text_[i_] != ')') {
                if (!separated || !number()) return false;
                ++count;
                const std::size_t end = i_;
                separated = separator();
                comma = text_.substr(end, i_ - end).find(',') != std::string_view::npos;
            }
            if (i_ >= text_.size() || comma) return false;
            ++i_;
            return count == counts[0] || count == counts[1];
        }
        return false;
    }
};

// The element's own transform: the identity when it has none; none when its text does not follow
// the transform grammar or gives a matrix that is not finite. A renderer rejects such a text (a
// unit, a third number to translate), so it is left as written and nothing is pushed through it.
std::optional<AffineMatrix> own_transform(const SvgElement& element) {
    const auto text = attr_value(element, "transform");
    if (!text) return AffineMatrix{};
    if (!TransformGrammar(*text).whole_list()) return std::nullopt;
    try {
        const AffineMatrix m = parse_transform(*text);
        if (!is_finite(m)) return std::nullopt;
        return m;
    } catch (const TarnelError&) {
        return std::nullopt;
    }
}

// What one run of the plugin knows about the whole document. The references are gathered only
// when some element has a transform: without one every matrix is the identity and none is asked.
struct TransformRun {
    std::optional<IdReferences> refs;
    bool unknown_rules = false;
    std::uint64_t decimals = 4;
    std::optional<std::uint64_t> precision;
    bool never_longer = true;  // weigh each rewrite, written in the shortest form
    // The data written for the shapes and paths below a group while weighing its flattening,
    // taken when the walk reaches them.
    mutable std::unordered_map<const SvgElement*, std::optional<std::string>> mapped{};
};

// True when the element referred to by id: whoever draws it draws it with its own transform
// and none of its ancestors', and may lend it a stroke.
bool is_referenced(const SvgElement& element, const TransformRun& run) {
    const auto id = attr_value(element, "id");
    return id && run.refs && run.refs->referenced(*id);
}

// True when a shape or path drawn with the context looks the same with m written into its path
// data: nothing refers to it, nothing is drawn relative to its user space or bounding box (paint
// servers, markers, clips, masks, filters, animations below it), and a stroke keeps its width.
bool may_absorb(const SvgElement& element, const AffineMatrix& m, const DrawContext& context,
                const TransformRun& run) {
    if (is_identity(m)) return true;
    if (!is_finite(m) || is_referenced(element, run) || has_own_effects(element)) return false;
    for (const SvgNode& node : element.children) {
        if (node.element()) return false;
    }
    if (context.markers || context.fill_url || (context.stroked && context.stroke_url) ||
        !path_draws_alike(element, context)) {
        return false;
    }
    return !context.stroked || keeps_lengths(m);
}

// Walks the elements below a group, each with the matrix it gets (m, then the transforms on the
// way down, an unreadable one taken as the identity), whether its own transform reads, and its
// draw context; the children of groups only. visit(element, readable, matrix, context) returns
// false to stop the walk, and then so does this.
template <class Visit>
bool walk_below(const SvgElement& group, const AffineMatrix& m, const DrawContext& context,
                const TransformRun& run, Visit&& visit) {
    struct Frame {
        const SvgElement* element;
        AffineMatrix matrix;
        DrawContext context;
    };
    std::vector<Frame> stack{{&group, m, context}};
    while (!stack.empty()) {
        check_interrupt();
        const Frame frame = stack.back();
        stack.pop_back();
        for (const SvgNode& node : frame.element->children) {
            const SvgElement* child = node.element();
            if (!child) continue;
            const DrawContext inner = child_context(*child, frame.context, run.unknown_rules);
            const auto own = own_transform(*child);
            const AffineMatrix matrix = frame.matrix.multiply(own.value_or(AffineMatrix{}));
            if (!visit(*child, own.has_value(), matrix, inner)) return false;
            if (child->name == "g") stack.push_back({child, matrix, inner});
        }
    }
    return true;
}

// True when the group's matrix m can be pushed into everything below it: only groups, shapes
// and paths, none referred to, no group with an effect of its own, every shape able to absorb
// its matrix.
bool may_flatten(const SvgElement& group, const AffineMatrix& m, const DrawContext& context,
                 const TransformRun& run) {
    if (!is_finite(m) || has_own_effects(group)) return false;
    return walk_below(group, m, context, run,
                      [&run](const SvgElement& child, bool readable, const AffineMatrix& matrix,
                             const DrawContext& inner) {
                          if (!readable) return false;
                          if (child.name == "g") {
                              return !is_referenced(child, run) && !has_own_effects(child);
                          }
                          return is_transform_shape(child.name) &&
                                 may_absorb(child, matrix, inner, run);
                      });
}

// The path data of a shape or path mapped by m, written as convertPathData writes path data for
// the context; none when it has no geometry or it does not read.
std::optional<std::string> mapped_geometry(const SvgElement& element, const AffineMatrix& m,
                                           const DrawContext& context, const TransformRun& run) {
    if (const auto found = run.mapped.find(&element); found != run.mapped.end()) {
        auto d = std::move(found->second);
        run.mapped.erase(found);
        return d;
    }
    PathDataCore path;
    // A path's own data is read once, grammar and segments together.
    const auto value = element.name == "path" ? attr_value(element, "d") : std::nullopt;
    const auto d = element.name == "path" ? std::nullopt : shape_to_path_d(element, run.precision);
    if (!value && !d) return std::nullopt;
    try {
        if (value) {
            if (!parse_grammatical_path(*value, path.segments)) return std::nullopt;
        } else {
            path = PathDataCore::parse(*d);
        }
        path.transform(m);
        if (!run.never_longer) {
            return finite_path_text(path.segments, run.decimals, false, PathOptions{});
        }
        return shortest_path_data(path, context, run.decimals);
    } catch (const TarnelError&) {
        // Only too many decimals ends the call; data that does not read stays as it is.
        if (run.decimals > MAX_DECIMALS) throw;
        return std::nullopt;
    }
}

// A matrix as a transform text, each number in its shortest exact form.
std::string matrix_text(const AffineMatrix& m);

// True when pushing the group's matrix m into everything below it (may_flatten holds) writes no
// more bytes than the transforms and geometry it replaces. The data written for each shape and
// path is kept for the walk that writes it.
bool flattening_no_longer(const SvgElement& group, const AffineMatrix& m,
                          const DrawContext& context, const TransformRun& run) {
    std::size_t before = transform_length(group);
    std::size_t after = 0;
    std::vector<const SvgElement*> weighed;
    walk_below(
        group, m, context, run,
        [&](const SvgElement& child, bool, const AffineMatrix& matrix, const DrawContext& inner) {
            before += transform_length(child);
            if (child.name == "g") return true;
            const std::size_t geometry = geometry_length(child);
            before += geometry;
            if (is_identity(matrix)) {
                after += geometry;
                return true;
            }
            auto d = mapped_geometry(child, matrix, inner, run);
            after += d ? path_length(child, *d)
                       : geometry + written_attribute_length("transform", matrix_text(matrix));
            run.mapped.emplace(&child, std::move(d));
            weighed.push_back(&child);
            return true;
        });
    if (after <= before) return true;
    for (const SvgElement* element : weighed) run.mapped.erase(element);
    return false;
}

std::string matrix_text(const AffineMatrix& m) {
    std::string out = "matrix(";
    for (double value : {m.a, m.b, m.c, m.d, m.e, m.f}) {
        if (out.back() != '(') out += ' ';
        append_plain_shortest(out, value);
    }
    out += ')';
    return out;
}

// A shape or path under the matrix m: its geometry rewritten when it may absorb m, else m kept
// as its transform.
void place_shape(SvgElement& element, const AffineMatrix& m, const AffineMatrix& parent,
                 const DrawContext& context, const TransformRun& run) {
    if (is_identity(m)) {
        attr_remove(element, "transform");
        return;
    }
    if (may_absorb(element, m, context, run)) {
        if (auto d = mapped_geometry(element, m, context, run)) {
            // Its own transform is absorbed only when that makes it no longer; one pushed down
            // from a group was weighed with the group.
            if (run.never_longer && is_identity(parent) &&
                path_length(element, *d) > geometry_length(element) + transform_length(element)) {
                return;
            }
            attr_remove(element, "transform");
            if (element.name == "path") {
                element.attributes.set("d", std::move(*d));
            } else {
                become_path(element, std::move(*d));
            }
            return;
        }
    }
    // Left as it is; a matrix from the groups above (flattened away) is written onto it.
    if (!is_identity(parent)) element.attributes.set("transform", matrix_text(m));
}

}  // namespace

void convert_transform(SvgElement& root, const PluginArgs& args) {
    // Without a transform anywhere every matrix is the identity and the walk below changes
    // nothing: the walk, and the drawing context it builds for every element, is skipped.
    const bool transformed = !visit_subtree(
        root, [](const SvgElement& element) { return !attr_value(element, "transform"); });
    if (!transformed) return;
    TransformRun run{collect_id_references(root), has_style_rules(root, args), args.decimals,
                     args.precision, args.never_longer};
    struct Frame {
        SvgElement* element;
        AffineMatrix parent;  // pushed down from flattened groups above; else the identity
        DrawContext context;  // inherited from the parent
    };
    std::vector<Frame> stack{{&root, AffineMatrix{}, DrawContext{}}};
    while (!stack.empty()) {
        check_interrupt();
        const Frame frame = stack.back();
        stack.pop_back();
        SvgElement& element = *frame.element;
        const DrawContext context = child_context(element, frame.context, run.unknown_rules);
        const auto own = own_transform(element);
        const AffineMatrix m = frame.parent.multiply(own.value_or(AffineMatrix{}));
        AffineMatrix inner;  // the matrix its children receive
        if (!own) {
            // Its transform stays as written (a flattened group above never has such a child).
        } else if (is_transform_shape(element.name)) {
            place_shape(element, m, frame.parent, context, run);
        } else if (element.name == "g") {
            // A group below a flattened group was checked with it.
            if (is_identity(m) || !is_identity(frame.parent) ||
                (may_flatten(element, m, context, run) &&
                 (!run.never_longer || flattening_no_longer(element, m, context, run)))) {
                attr_remove(element, "transform");
                inner = m;
            }
        }
        // Everything else keeps its transform and gives its children the identity: text, use,
        // images and links, and the containers whose content is drawn elsewhere or in a space
        // of its own (svg, defs, symbol, marker, pattern, clipPath, mask).
        auto& children = element.children;
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            if (SvgElement* next = child->element()) stack.push_back({next, inner, context});
        }
    }
}

}  // namespace tarnel
