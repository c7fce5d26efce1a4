// libFuzzer target for the optimizer's text passes and its entry routine (not built by default;
// fuzz/run.sh builds it). The first byte picks settings, the rest is the document.
// - The raw-text plugins must delete exactly what a search from the very beginning after every
//   deletion would, passing over CDATA sections, licence comments and the other sections each
//   leaves alone (a slow, obvious form of the same rule is the reference).
// - A document that the entry routine accepts must come out as a document that reads again, with
//   every combination of layout, namespace removal and multipass.
// - A document that the sanitizer accepts must come out as one that it leaves as it is.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.hpp"
#include "fuzz_params.hpp"
#include "svg/optimizer/optimizer.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/sanitizer/sanitize.hpp"
#include "svg/xml/xml.hpp"

namespace {

using namespace tarnel;

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The first position at or after from where a start opens outside CDATA sections and outside
// the sections that other opens ("<!--" to "-->", "<?" to "?>"), scanning every "<" from there;
// npos when there is none or a section passed over is not closed. With kept_comments, a comment
// that begins with "!" (a licence notice, which stays) is passed over as a section too.
template <class IsStart>
std::size_t slow_find_outside(const std::string& t, std::size_t from, IsStart is_start,
                              std::string_view other, bool kept_comments = false) {
    for (std::size_t i = from; i < t.size(); ++i) {
        if (t[i] != '<') continue;
        if (is_start(i)) return i;
        std::string_view closer;
        std::size_t skip = 0;
        const std::string_view rest = std::string_view(t).substr(i);
        if (rest.starts_with("<![CDATA[")) {
            closer = "]]>", skip = 9;
        } else if (rest.starts_with(other)) {
            closer = other == "<!--" ? "-->" : "?>", skip = other.size();
        } else if (kept_comments && rest.starts_with("<!--!")) {
            closer = "-->", skip = 4;
        } else {
            continue;
        }
        const std::size_t end = t.find(closer, i + skip);
        if (end == std::string::npos) return std::string::npos;
        i = end + closer.size() - 1;
    }
    return std::string::npos;
}

// Deletes from each start to its end, searching again from the beginning every time.
template <class IsStart, class FindEnd>
std::string slow_delete(std::string text, IsStart is_start, std::string_view other,
                        FindEnd find_end, bool kept_comments = false) {
    for (;;) {
        const std::size_t at = slow_find_outside(
            text, 0, [&](std::size_t i) { return is_start(text, i); }, other, kept_comments);
        if (at == std::string::npos) return text;
        const std::size_t end = find_end(text, at);
        if (end == std::string::npos) return text;
        text.erase(at, end - at);
    }
}

bool starts_lower(const std::string& text, std::size_t i, std::string_view needle) {
    if (text.size() - i < needle.size()) return false;
    for (std::size_t k = 0; k < needle.size(); ++k) {
        if (lower(text[i + k]) != needle[k]) return false;
    }
    return true;
}

// The end of the declaration at at, or npos, and whether its subset declares a general entity:
// a state machine over the internal subset and, inside it, quotes, comments and processing
// instructions. Outside the subset a quote is plain text.
std::pair<std::size_t, bool> slow_doctype_end(const std::string& t, std::size_t at) {
    enum { Outside, Subset } where = Outside;
    char quote = 0;
    bool entities = false;
    std::string_view closer;  // of a comment or processing instruction inside the subset
    for (std::size_t i = at + 9; i < t.size(); ++i) {
        const std::string_view rest = std::string_view(t).substr(i);
        if (quote != 0) {
            if (t[i] == quote) quote = 0;
        } else if (!closer.empty()) {
            if (rest.starts_with(closer)) i += closer.size() - 1, closer = {};
        } else if (where == Subset && (t[i] == '"' || t[i] == '\'')) {
            quote = t[i];
        } else if (where == Subset && rest.starts_with("<!--")) {
            closer = "-->", i += 3;
        } else if (where == Subset && rest.starts_with("<?")) {
            closer = "?>", i += 1;
        } else if (where == Outside && t[i] == '[') {
            where = Subset;
        } else if (where == Subset && t[i] == ']') {
            where = Outside;
        } else if (where == Outside && t[i] == '>') {
            return {i + 1, entities};
        } else if (where == Subset && rest.starts_with("<!ENTITY")) {
            std::size_t k = 8;
            while (k < rest.size() &&
                   (rest[k] == ' ' || rest[k] == '\t' || rest[k] == '\r' || rest[k] == '\n')) {
                ++k;
            }
            entities = entities || (k > 8 && k < rest.size() && rest[k] != '%');
        }
    }
    return {std::string::npos, false};
}

// Deletes every declaration without general entities, searching again from the beginning after
// each deletion and passing over the ones that stay, and over CDATA sections and processing
// instructions.
std::string slow_remove_doctype(std::string text) {
    for (std::size_t from = 0;;) {
        const std::size_t at = slow_find_outside(
            text, from, [&](std::size_t i) { return starts_lower(text, i, "<!doctype"); }, "<?");
        if (at == std::string::npos) return text;
        const auto [end, entities] = slow_doctype_end(text, at);
        if (end == std::string::npos) return text;
        if (entities) {
            from = end;
        } else {
            text.erase(at, end - at);
            from = 0;
        }
    }
}

void check_text_plugins(const std::string& input) {
    std::string fast = input;
    remove_comments(fast);
    const std::string comments = slow_delete(
        input,
        [](const std::string& t, std::size_t i) {
            return t.compare(i, 4, "<!--") == 0 && t.compare(i, 5, "<!--!") != 0;
        },
        "<?",
        [](const std::string& t, std::size_t at) {
            const std::size_t end = t.find("-->", at + 4);
            return end == std::string::npos ? end : end + 3;
        },
        true);
    if (fast != comments) __builtin_trap();

    fast = input;
    remove_xml_proc_inst(fast);
    const std::string proc = slow_delete(
        input, [](const std::string& t, std::size_t i) { return starts_lower(t, i, "<?xml"); },
        "<!--",
        [](const std::string& t, std::size_t at) {
            const std::size_t end = t.find("?>", at);
            return end == std::string::npos ? end : end + 2;
        });
    if (fast != proc) __builtin_trap();

    fast = input;
    remove_doctype(fast);
    const std::string doctype = slow_remove_doctype(input);
    if (fast != doctype) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t settings = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    check_text_plugins(text);

    OptimizeOptionsCore options;
    options.preset = settings & 1 ? "default" : "none";
    options.pretty = settings & 2;
    options.multipass = settings & 4;
    options.indent = settings >> 5;
    for (const char* name : {"removeComments", "removeDoctype", "removeXMLProcInst"}) {
        options.plugins.push_back({name, JsonValue(JsonObject{})});
    }
    if (settings & 8) options.plugins.push_back({"removeXMLNS", JsonValue(JsonObject{})});
    if (settings & 16) {
        options.plugins.push_back(
            {"addAttributesToSVGElement", JsonValue(JsonObject{{"xmlns:p", "urn:p"}})});
    }
    fuzz::written_document_reads([&] { return optimize_svg_core(text, options.clone()); });
    // The sanitizer, with the default options or every strict one: its output reads again, and
    // sanitizing it again changes nothing.
    const bool strict = settings & 32;
    std::string safe;
    try {
        safe = sanitize_svg(text, std::nullopt, strict, !strict, strict, strict);
    } catch (const TarnelError&) {
        return 0;
    }
    try {
        if (sanitize_svg(safe, std::nullopt, strict, !strict, strict, strict) != safe) {
            __builtin_trap();
        }
    } catch (const TarnelError&) {
        __builtin_trap();
    }
    return 0;
}
