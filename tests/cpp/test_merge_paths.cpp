// mergePaths' merge carries what it learnt about one child to the next (the run's outline, its
// rules, the sorted attributes); the plain merge asks everything afresh for every child. Both
// must join exactly the same paths of random sibling lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/json_reader.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/xml/tree.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel {
namespace {

// Random sibling lists where paths often have equal attributes, in either order, and path data
// that lies apart, overlaps, touches within a stroke or does not read.
class SiblingLists {
public:
    explicit SiblingLists(unsigned seed) : random_(seed) {}

    std::string document() {
        std::string body;
        if (pick(40) == 0) body += "<style>path{stroke:red}</style>";
        children(body, 0);
        return "<svg xmlns=\"http://www.w3.org/2000/svg\"" + attributes() + ">" + body + "</svg>";
    }

private:
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }

    template <std::size_t N>
    const char* one_of(const char* const (&options)[N]) {
        return options[pick(N)];
    }

    std::string number() { return std::to_string(static_cast<int>(pick(24)) - 2); }

    std::string path_data() {
        static const char* const blanks[] = {"", " ", "\t"};
        switch (pick(12)) {
            case 0:
                return one_of(blanks);
            case 1:
                return "M0 0 L";  // does not read
            case 2:
                return "m" + number() + " " + number() + " " + number() + " 1";
            case 3:
                return "M" + number() + " " + number() + "C" + number() + " " + number() + " " +
                       number() + " " + number() + " " + number() + " " + number();
            case 4:
                return "M" + number() + " " + number() + "a3 2 0 1 0 4 0";
            case 5:
                return "M" + number() + " " + number() + "h" + number() + "v" + number() + "z";
            default: {
                std::string d = " M" + number() + " " + number();
                const std::size_t segments = pick(3) + 1;
                for (std::size_t i = 0; i < segments; ++i) d += "l" + number() + " " + number();
                if (pick(3) == 0) d += "z";
                if (pick(4) == 0) d += "M" + number() + " " + number() + "h0";
                return d;
            }
        }
    }

    // Presentation attributes from small sets, so that equal ones are common.
    std::vector<std::string> attribute_list() {
        static const char* const fills[] = {"", " fill=\"none\"", " fill=\"red\"",
                                            " fill=\"url(#g)\""};
        static const char* const strokes[] = {"", "", " stroke=\"red\"", " stroke=\"none\""};
        static const char* const widths[] = {"", "", " stroke-width=\"3\"",
                                             " stroke-width=\"1em\""};
        static const char* const others[] = {"",
                                             "",
                                             "",
                                             "",
                                             " stroke-linejoin=\"round\"",
                                             " stroke-linecap=\"square\"",
                                             " stroke-miterlimit=\"1\"",
                                             " marker-end=\"url(#m)\"",
                                             " id=\"p\"",
                                             " xml:stroke=\"red\"",
                                             " vector-effect=\"non-scaling-stroke\"",
                                             " opacity=\".5\""};
        return {one_of(fills), one_of(strokes), one_of(widths), one_of(others)};
    }

    std::string attributes() {
        std::string text;
        for (const std::string& attribute : attribute_list()) text += attribute;
        return text;
    }

    // Mostly the attributes of the path before, sometimes in another order, to make runs.
    std::string path_attributes() {
        if (last_attributes_.empty() || pick(3) == 0) {
            last_attributes_ = attribute_list();
        } else if (pick(3) == 0) {
            std::shuffle(last_attributes_.begin(), last_attributes_.end(), random_);
        }
        std::string text;
        for (const std::string& attribute : last_attributes_) text += attribute;
        return text;
    }

    void children(std::string& out, int depth) {
        const std::size_t count = pick(10);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t kind = pick(20);
            if (kind == 0) {
                out += "<!--c-->";
            } else if (kind == 1) {
                out += "<rect width=\"1\" height=\"1\"/>";
            } else if (kind == 2 && depth < 2) {
                out += "<g" + attributes() + ">";
                children(out, depth + 1);
                out += "</g>";
            } else if (kind == 3) {
                out += "<path" + path_attributes() + "/>";  // no path data
            } else {
                out += "<path" + path_attributes() + " d=\"" + path_data() + "\"/>";
            }
        }
    }

    std::mt19937 random_;
    std::vector<std::string> last_attributes_;
};

std::string merged(const std::string& document, TreePlugin merge) {
    SvgElement root = parse_svg_element(document);
    const JsonValue params = parse_json_value("null");
    merge(root, PluginArgs{params, 3, std::nullopt});
    return serialize_element(root, false, 2);
}

TEST(MergePaths, CachedMergeJoinsWhatThePlainMergeJoins) {
    SiblingLists lists(49);
    std::size_t changed = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string document = lists.document();
        const std::string expected = merged(document, merge_paths_plainly);
        ASSERT_EQ(merged(document, merge_paths), expected) << document;
        changed += expected != merged(document, [](SvgElement&, const PluginArgs&) {});
    }
    // The lists join paths often enough for the comparison to mean something.
    EXPECT_GT(changed, 3000u);
}

// Cases both merges once got wrong, through both.
TEST(MergePaths, EmptyPathsAndAttributesInAnotherOrder) {
    const char* const rows[][2] = {
        // Two empty paths joined made the run's box the whole plane with no points, and the
        // stroked path after them was measured against no hull at all (a crash).
        {R"(<path stroke="red" d=""/><path stroke="red" d=" "/><path stroke="red" d="M0 0h1"/>)",
         R"(<path stroke="red" d="M0 0h1"/>)"},
        // The first of stroke and xml:stroke counts: joined, the second path would take the
        // first one's stroke however far apart they lie.
        {R"(<path fill="red" stroke="none" xml:stroke="red" d="M0 0h1"/>)"
         R"(<path xml:stroke="red" stroke="none" fill="red" d="M0 40h1"/>)",
         nullptr},
        {R"(<path fill="red" xml:stroke="red" stroke="none" d="M0 0h1"/>)"
         R"(<path stroke="none" xml:stroke="red" fill="red" d="M0 40h1"/>)",
         nullptr},
    };
    const std::string open = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    for (const auto& row : rows) {
        const std::string document = open + row[0] + "</svg>";
        const std::string expected = row[1] ? open + row[1] + "</svg>" : document;
        EXPECT_EQ(merged(document, merge_paths), expected);
        EXPECT_EQ(merged(document, merge_paths_plainly), expected);
    }
}

}  // namespace
}  // namespace tarnel
