// Attribute, element and style plugins run straight on a parsed tree (the tables that go
// through optimize_svg are in tests/test_svg_plugins_*.py): the looping plugins end at a fixed
// point, and the cases where a plugin keeps what the document still draws or references.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "common/json_reader.hpp"
#include "pathdata/path.hpp"
#include "pathdata/serialize.hpp"
#include "pathdata/shapes.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/optimizer/plugins/references.hpp"
#include "svg/shapes/shape_path.hpp"
#include "svg/xml/tree.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel {
namespace {

// Wraps the body in a bare svg root, runs the plugin on it with the JSON params (the literal null
// by default) at precision 4 and no second precision, and writes the result compactly.
std::string run(TreePlugin plugin, const std::string& body, const char* params = "null") {
    SvgElement root = parse_svg_element("<svg>" + body + "</svg>");
    JsonValue value = parse_json_value(params);
    plugin(root, PluginArgs{value, 4, std::nullopt});
    std::string out = serialize_element(root, false, 2);
    // A root the plugin has emptied is written self-closing, so there is no body to cut out; tests
    // then compare with the empty string.
    if (out == "<svg/>") return "";
    // The cut assumes the root is written with no attributes: 5 is the size of "<svg>" and 11 is 5
    // plus the size of "</svg>". For example, "<svg><g/></svg>" has 15 bytes, and substr(5, 4)
    // gives "<g/>".
    return out.substr(5, out.size() - 11);  // the body between <svg> and </svg>
}

// Each case only reaches the expected output if the plugin repeats until nothing changes. Removing
// the innermost empty mask leaves its g empty, and so on outward through 900 levels. Only the
// sibling g that holds a path survives.
TEST(SvgPlugins, LoopingPluginsEndAtTheFixedPoint) {
    std::string nested;
    for (int i = 0; i < 450; ++i) nested += "<g><mask>";
    for (int i = 0; i < 450; ++i) nested += "</mask></g>";
    EXPECT_EQ(run(remove_empty_containers, nested + "<g><path/></g>"), "<g><path/></g>");
    // The inner defs holds only an empty g. Once it goes, the outer defs is empty too and must go
    // in a later round.
    EXPECT_EQ(run(remove_useless_defs, "<defs><defs id=\"a\"><g/></defs></defs>"), "");
    std::string groups;
    // Nine hundred nested groups around one path must all be unwrapped, leaving the bare path.
    for (int i = 0; i < 900; ++i) groups += "<g>";
    groups += "<path/>";
    for (int i = 0; i < 900; ++i) groups += "</g>";
    EXPECT_EQ(run(collapse_groups, groups), "<path/>");
}

// cleanupIds asks unreferenced_ids, which reads the reference finder without the sets: it must
// name exactly the ids of the document that IdReferences::referenced calls unreferenced.
TEST(SvgPlugins, UnreferencedIdsAgreeWithTheReferenceSets) {
    // Each document is checked independently: the expected list comes from the reference sets and
    // the actual list from unreferenced_ids, both over the same parsed tree.
    const char* documents[] = {
        // No "#" anywhere: every id is unreferenced.
        "<g id=\"a\"/><path id=\"b\" d=\"M0 0\"/>",
        // url(), href, a colour naming a prefix of itself, ids that are prefixes of each other.
        "<g id=\"a\" fill=\"url(#ab)\"/><g id=\"ab\"/><g id=\"abc\"/><use href=\"#a\"/>"
        "<path id=\"FFF\" fill=\"#FFFFFF\"/><path id=\"F0\"/>",
        // Timing, accessibility lists, style and comment text, a repeated id, a prefixed key.
        "<g id=\"t\"/><set begin=\"t.click; u.end\"/><g id=\"u\"/><g id=\"v\"/>"
        "<g aria-labelledby=\" w  x\"/><g id=\"w\"/><g id=\"x\"/><g id=\"x\"/>"
        "<style>#s{}</style><g id=\"s\"/><!--#c--><g id=\"c\"/>"
        "<g xmlns:p=\"urn:p\" p:id=\"q\" fill=\"#q\"/><g p:id=\"r\" xmlns:p=\"urn:p\"/>",
        // One-byte and empty ids, a "#" ending a value, colours beginning as ids do, bytes
        // above ASCII.
        "<g id=\"e\" fill=\"#\"/><g id=\"ef\" stroke=\"x#e\"/><g id=\"f\"/>",
        "<g id=\"\"/><g fill=\"#\"/>",
        "<g id=\"\"/><g id=\"a\"/>",
        "<g id=\"cafe\" fill=\"#cafe00\"/><g id=\"cab\" fill=\"#cb\"/><g id=\"c\" end=\"d.end\"/>",
        "<g id=\"\xc3\xa9t\"/><use href=\"#\xc3\xa9t\"/><g id=\"\xc3\xa8\"/>",
    };
    for (const char* body : documents) {
        SvgElement root = parse_svg_element(std::string("<svg>") + body + "</svg>");
        const IdReferences refs = collect_id_references(root);
        std::vector<std::string> expected;
        std::vector<const SvgElement*> elements;
        walk_ref(root, elements);
        for (const SvgElement* element : elements) {
            for (const SvgAttribute& attribute : element->attributes) {
                // local_name makes a prefixed key such as p:id count as an id, so its value "q" is
                // judged like any other.
                if (local_name(attribute.name) == "id" && !refs.referenced(attribute.value)) {
                    expected.push_back(attribute.value);
                }
            }
        }
        // Sorting and removing repeats (the id "x" appears twice above) means the check also
        // demands that found yields each id once, in sorted order.
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        // unreferenced_ids takes mutable element pointers, so the tree is walked a second time
        // with walk_mut.
        std::vector<SvgElement*> all;
        walk_mut(root, all);
        const auto found = unreferenced_ids(all);
        EXPECT_EQ(std::vector<std::string>(found.begin(), found.end()), expected) << body;
    }
    // A "#" followed by "ab" keeps "a" too; "b" follows no "#".
    EXPECT_EQ(run(cleanup_ids, "<g id=\"a\" fill=\"url(#ab)\"/><g id=\"ab\"/><g id=\"b\"/>"),
              "<g id=\"a\" fill=\"url(#ab)\"/><g id=\"ab\"/><g/>");
}

// Each plugin would otherwise drop something that is still used: an empty mask named by url(#m), a
// defs whose nested path is used through href, and a hidden group whose path a use element shows.
TEST(SvgPlugins, KeepWhatIsReferenced) {
    EXPECT_EQ(run(remove_empty_containers, "<mask id=\"m\"/><g mask=\"url(#m)\"><path/></g>"),
              "<mask id=\"m\"/><g mask=\"url(#m)\"><path/></g>");
    EXPECT_EQ(run(remove_useless_defs,
                  "<defs><style>a{}</style><g><path id=\"p\"/></g></defs>"
                  "<use href=\"#p\"/>"),
              "<defs><style>a{}</style><g><path id=\"p\"/></g></defs><use href=\"#p\"/>");
    EXPECT_EQ(
        run(remove_hidden_elems, "<g display=\"none\"><path id=\"p\"/></g><use href=\"#p\"/>"),
        "<g display=\"none\"><path id=\"p\"/></g><use href=\"#p\"/>");
}

// A set element that would animate href to a javascript: value is removed, leaving the a element
// empty. With removeExternal, a url() with blanks and single quotes around an external address
// still takes the whole style attribute with it.
TEST(SvgPlugins, UnsafeAnimationsAndQuotedUrls) {
    EXPECT_EQ(run(remove_unsafe_links, "<a><set attributeName=\"href\" to=\"javascript:x\"/></a>"),
              "<a/>");
    EXPECT_EQ(run(remove_unsafe_links, "<path style=\"fill:url( 'http://x' )\"/>",
                  "{\"removeExternal\": true}"),
              "<path/>");
}

// Only the well-formed fill declaration becomes an attribute. The declaration with a blank in its
// name and the xmlns one stay in style. In the second case only the #a rule is inlined, and the
// style element stays.
TEST(SvgPlugins, StyleAttributesStayWritable) {
    EXPECT_EQ(run(convert_style_to_attrs, "<path style=\"a b:1;fill:red;xmlns:x\"/>"),
              "<path style=\"a b:1;xmlns:x\" fill=\"red\"/>");
    EXPECT_EQ(run(inline_styles, "<style>#a{fill:red} path{fill:blue}</style><path id=\"a\"/>"),
              "<style>#a{fill:red} path{fill:blue}</style><path id=\"a\" style=\"fill:red\"/>");
}

// The path plugins read data once: the parser tells whether the text follows the grammar, which
// must be the grammar check's own answer, and the segments must be the parser's.
void expect_one_reading_agrees(const std::string& d) {
    SCOPED_TRACE("d = \"" + d + "\"");
    const bool grammar = follows_path_grammar(d);
    std::vector<Segment> segments;
    bool read = false;
    // The one-pass parser returns whether the text follows the grammar and fills segments as it
    // reads.
    try {
        read = parse_grammatical_path(d, segments);
    } catch (const TarnelError&) {
        // Only data that follows the grammar and still does not parse throws.
        EXPECT_TRUE(grammar);
        // The full parser must refuse the same text, so both readings fail together.
        EXPECT_THROW(PathDataCore::parse(d), TarnelError);
        return;
    }
    // A false answer must match a false grammar check; a true one must match a true check.
    EXPECT_EQ(read, grammar);
    if (!read) return;
    const PathDataCore path = PathDataCore::parse(d);
    // ASSERT rather than EXPECT, so the loop below never indexes past the shorter list.
    ASSERT_EQ(segments.size(), path.segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].command, path.segments[i].command);
        EXPECT_EQ(segments[i].end.x, path.segments[i].end.x);
        EXPECT_EQ(segments[i].end.y, path.segments[i].end.y);
    }
}

TEST(SvgPlugins, OneReadingOfPathDataAnswersLikeTheGrammar) {
    // The cases cover blanks and commas at every position, numbers that run together without
    // separators, arc flags written without blanks, truncated argument lists, bytes outside the
    // grammar, and exponents that overflow or underflow.
    const std::vector<std::string> cases = {"",
                                            " ",
                                            "\t\n\r\f",
                                            ",",
                                            "M0 0",
                                            "m0 0",
                                            " M 0,0 ",
                                            "M0,0L1,1",
                                            "M0,,0",
                                            "M,0 0",
                                            "M0 0,",
                                            ",M0 0",
                                            "M0 0 ,L1 1",
                                            "M0 0, L1 1",
                                            "M0 0 , 1 1",
                                            "M0 0 1 1",
                                            "M0 0 1",
                                            "M0 0L",
                                            "M0 0L z",
                                            "M0 0 L 1 1 z",
                                            "M0 0z1 1",
                                            "M0 0z,M1 1",
                                            "M0 0zM1 1",
                                            "M0 0ZZ",
                                            "L0 0",
                                            "z",
                                            "Z M0 0",
                                            "M1-2",
                                            "M1.5.5",
                                            "M1e2 3",
                                            "M1e 2",
                                            "M1e+2-3",
                                            "M1E-2.5",
                                            "M.5.5",
                                            "M-.5-.5",
                                            "M+1+1",
                                            "M- 1 1",
                                            "M1. 2.",
                                            "M.e1 2",
                                            "M1 2A1 1 0 1 1 5 6",
                                            "M1 2A1 1 0 115 6",
                                            "M1 2a1,1,0,1,0,5,6",
                                            "M1 2A1 1 0 2 1 5 6",
                                            "M1 2A1 1 0 1 1.5 6",
                                            "M1 2A1 1 0 1,1 5 6",
                                            "M1 2A1 1 0 1 ,1 5 6",
                                            "M1 2A1 1 0 11e5 6",
                                            "M1 2A1 1 0 1 15e1 6",
                                            "M1 2A1 1 0 1.5 1 5 6",
                                            "M1 2A1 1 0 10.5 6",
                                            "M1 2A1 1 0 1 1 5",
                                            "M1 2A-1-1-0 0 0-5-6",
                                            "M0 0\xc2\xa0L1 1",
                                            "M0 0#L1 1",
                                            "M0 0;1 1",
                                            "M0 0 X 1 1",
                                            "M0 0\vL1 1",
                                            "M0 0 . 1",
                                            "M0 0H1V2h3v4",
                                            "M0 0C1 2 3 4 5 6S1 2 3 4Q1 2 3 4T5 6t7 8",
                                            "M0 0C1 2 3 4 5",
                                            "M1e400 0",
                                            "M0 0 L 1 1 L",
                                            "M0\t0\nL1\r1\f",
                                            "M00.5 1",
                                            "M0 0e",
                                            "M0 0 1e-400 1"};
    for (const std::string& d : cases) expect_one_reading_agrees(d);
    // Texts of a few pieces each, drawn at random (fixed seed) from the pieces that matter.
    const std::vector<std::string> pieces = {
        "M",  "m",  "L",      "l",  "Z", "z",  "A",   "a",  "H",  "v",   "C",
        "s",  "Q",  "T",      "0",  "1", "11", "10",  ".5", "-1", "1.5", "1e2",
        "1e", "e5", "+.5e-1", "5.", " ", ",",  " , ", ",,", "\t", "#",   "\xc2\xa0"};
    // The fixed seed makes every run draw the same 30000 texts, so a failure can be reproduced.
    std::mt19937 random(5);
    for (int n = 0; n < 30000; ++n) {
        // Three draws in four yield a nonzero remainder, so most texts start with a valid moveto
        // and the pieces are read as continuations. The rest start bare.
        std::string d = random() % 4 ? "M0 0" : "";
        // Between 1 and 12 pieces are drawn with repeats, so pieces meet in every order, for
        // example "1" followed by "e5".
        const std::size_t length = 1 + random() % 12;
        for (std::size_t i = 0; i < length; ++i) d += pieces[random() % pieces.size()];
        expect_one_reading_agrees(d);
    }
}

// The general route of a shape's path: its outline written as text with exact numbers, parsed
// and written at the decimals; none when the text does not parse.
std::optional<std::string> outline_written(const std::string& outline, std::uint64_t decimals) {
    // The path is held in an optional so the parse can sit inside the try block and still be used
    // after it.
    std::optional<PathDataCore> path;
    try {
        path = PathDataCore::parse(outline);
    } catch (const TarnelError&) {
        return std::nullopt;
    }
    keep_half_arcs(path->segments, decimals);
    std::string d = serialize_path(path->segments, decimals, true, false, PathOptions{});
    // Text carrying a non-finite number, as from sums that overflow near the largest double,
    // counts as no path.
    if (has_non_finite_number(d)) return std::nullopt;
    return d;
}

// to_chars without a format writes the shortest text that reads back as the same double.
// Sixty-four bytes is more than any double needs, and ptr marks where the text ends.
std::string shortest(double value) {
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

TEST(SvgPlugins, ShapePathsAsTheirOutlineTextWouldRead) {
    // Shapes are made as segments directly; they must read as their outline text would.
    const double huge = std::numeric_limits<double>::max();
    // The values include the largest and smallest doubles, so sums can overflow to infinity,
    // alongside values near rounding ties at low precision.
    const std::vector<double> values = {0, -0.0, 1e-7, 0.1 + 0.2, 3, -2.5, 12.345, 1.5e300, 5e-324,
                                        123456789.123456789, huge, -huge, 2.000001,
                                        0.49999999999999994,
                                        // rounding ties, carries and the edge of exact digits
                                        9.9995, 0.125, -0.0005, 1125899906842624.5};
    std::mt19937 random(3);
    auto pick = [&] { return values[random() % values.size()]; };
    for (int n = 0; n < 3000; ++n) {
        // The precision runs from 0 to 5 decimals.
        const std::uint64_t decimals = random() % 6;
        // Width and height are at least 1, apart from huge, where adding 1 changes nothing. The
        // radii are the absolute values of u and v.
        const double x = pick(), y = pick(), u = pick(), v = pick(), w = std::fabs(pick()) + 1,
                     h = std::fabs(pick()) + 1, r1 = std::fabs(u), r2 = std::fabs(v);
        const std::string a = shortest(x), b = shortest(y), c = shortest(u), d = shortest(v);
        std::string element, outline;
        std::optional<std::string> plain;
        // n % 4 cycles evenly through ellipse, rect, line and polygon, 750 times each.
        switch (n % 4) {
            case 0:
                element = "<ellipse cx=\"" + a + "\" cy=\"" + b + "\" rx=\"" + shortest(r1) +
                          "\" ry=\"" + shortest(r2) + "\"/>";
                // A zero radius leaves the outline empty, so the expected result is no path.
                if (!(r1 > 0) || !(r2 > 0)) break;
                outline.clear();
                // The outline is two half arcs, with large-arc flag 1 and sweep flag 0, from the
                // left end of the horizontal axis to the right end and back.
                append_outline_command(outline, 'M', {x - r1, y});
                append_outline_command(outline, 'A', {r1, r2, 0, 1, 0, x + r1, y});
                append_outline_command(outline, 'A', {r1, r2, 0, 1, 0, x - r1, y});
                outline += 'Z';
                break;
            case 1: {
                element = "<rect x=\"" + a + "\" y=\"" + b + "\" width=\"" + shortest(w) +
                          "\" height=\"" + shortest(h) + "\" rx=\"" + shortest(r1) + "\" ry=\"" +
                          shortest(r2) + "\"/>";
                // The radii are clamped to half the sides. For example, w = 3 + 1 = 4 with r1 =
                // 12.345 gives rx = 2.
                const double rx = std::fmin(r1, w / 2), ry = std::fmin(r2, h / 2);
                // Only when both clamped radii are zero does the rectangle take the square route.
                // With one zero radius it still goes through the arc outline.
                if (rx == 0 && ry == 0) {
                    // Square corners: the rectangle routine's path, closed by its profile.
                    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(x + w) ||
                        !std::isfinite(y + h)) {
                        break;
                    }
                    PathDataCore path =
                        PathDataCore::parse(rect_to_path(x, y, w, h, 0, 0.0, decimals, true));
                    // The square route is parsed, optimized with the "closed" profile, and written
                    // with the options the optimization leaves in path.options.
                    path.optimize("closed");
                    plain = serialize_path(path.segments, decimals, true, false, path.options);
                    break;
                }
                // The outline runs clockwise: top edge, then each corner arc with sweep 1 and the
                // straight edge after it.
                append_outline_command(outline, 'M', {x + rx, y});
                append_outline_command(outline, 'H', {x + w - rx});
                append_outline_command(outline, 'A', {rx, ry, 0, 0, 1, x + w, y + ry});
                append_outline_command(outline, 'V', {y + h - ry});
                append_outline_command(outline, 'A', {rx, ry, 0, 0, 1, x + w - rx, y + h});
                append_outline_command(outline, 'H', {x + rx});
                append_outline_command(outline, 'A', {rx, ry, 0, 0, 1, x, y + h - ry});
                append_outline_command(outline, 'V', {y + ry});
                append_outline_command(outline, 'A', {rx, ry, 0, 0, 1, x + rx, y});
                outline += 'Z';
                break;
            }
            case 2:
                element =
                    "<line x1=\"" + a + "\" y1=\"" + b + "\" x2=\"" + c + "\" y2=\"" + d + "\"/>";
                append_outline_command(outline, 'M', {x, y});
                append_outline_command(outline, 'L', {u, v});
                break;
            // The points list holds five numbers. The expected outline pairs only the first four,
            // so the odd trailing number w must be ignored.
            default:
                element = "<polygon points=\"" + a + "," + b + " " + c + " " + d + " " +
                          shortest(w) + "\"/>";
                append_outline_command(outline, 'M', {x, y});
                append_outline_command(outline, 'L', {u, v});
                outline += 'Z';
                break;
        }
        SCOPED_TRACE(element + " at " + std::to_string(decimals) + " decimals");
        const SvgElement shape = parse_svg_element(element);
        // The square rectangle's text takes priority. Otherwise an empty outline expects no path,
        // and anything else expects the general route's writing.
        const auto expected = plain             ? plain
                              : outline.empty() ? std::nullopt
                                                : outline_written(outline, decimals);
        EXPECT_EQ(shape_to_path_d(shape, decimals), expected);
    }
}

}  // namespace
}  // namespace tarnel
