// The sanitizer's plugin, removeUnsafeLinks: the elements and attributes through which a document
// could run script, or fetch from another host, once a browser shows it or a web page inlines it.
// The URL tests it applies are in unsafe_urls.cpp; the run that puts it among the other removals
// is sanitize_options in sanitize.cpp.

#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/text.hpp"
#include "svg/optimizer/plugins/inline_reading.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/optimizer/plugins/support.hpp"
#include "svg/sanitizer/unsafe_urls.hpp"
#include "svg/xml/tree.hpp"

namespace tarnel {

namespace {

// Attributes through which a browser follows or loads a URL as a document: links and sources,
// and in HTML content (inside foreignObject) form targets.
bool is_link_name(std::string_view name) {
    return equals_lowered(name, "href") || equals_lowered(name, "src") ||
           equals_lowered(name, "action") || equals_lowered(name, "formaction");
}

// An iframe's srcdoc is a whole HTML document, scripts included; no value of it is safe.
bool is_srcdoc(std::string_view key) {
    return equals_lowered(local_name(key), "srcdoc");
}

// Images never run the scripts of an SVG document they show; anywhere else (a frame, an
// object, the target of a link or of `use`) an SVG data URL is a document that can.
bool is_image_element(const SvgElement& element) {
    return is_named(element, "image") || is_named(element, "feimage") || is_named(element, "img");
}

// A data URL of an HTML document anywhere in a text (also inside a CSS url()), with tabs and
// line breaks dropped, letters folded and blanks after the colon skipped, as browsers read URLs
// and the type of a data URL.
bool holds_html_data_url(std::string_view text) {
    if (text.find(':') == std::string_view::npos) return false;
    std::string folded;
    folded.reserve(text.size());
    for (char ch : text) {
        if (ch != '\t' && ch != '\n' && ch != '\r') folded += ascii_lower(ch);
    }
    for (std::size_t at = folded.find("data:"); at != std::string::npos;
         at = folded.find("data:", at + 1)) {
        std::size_t type = at + 5;
        while (type < folded.size() && static_cast<unsigned char>(folded[type]) <= 0x20) ++type;
        if (std::string_view(folded).substr(type).starts_with("text/html")) return true;
    }
    return false;
}

// False when the value holds none of ":", "/", "\" and "(": then it names no URL and no
// expression() in any form that white space alone tells apart (such as path data).
bool may_name_a_url(std::string_view value) {
    // One library search per character: each runs many bytes at a time over long path data.
    for (const char c : {':', '/', '\\', '('}) {
        if (value.find(c) != std::string_view::npos) return true;
    }
    return false;
}

// Presentation attributes by which the root of a document inlined in a web page moves or draws
// beyond its own box, over the page around it (an HTML parser reads them in any letter case).
bool is_outside_box_attribute(std::string_view name) {
    return equals_lowered(name, "transform") || equals_lowered(name, "transform-origin") ||
           equals_lowered(name, "overflow") || equals_lowered(name, "filter");
}

// A meta element that refreshes: it sends the frame that shows the document (or the page it
// is inlined in) to its target, which a browser reads after any white space. A refresh has no
// use in an SVG document, so no target of it is judged.
bool is_refresh(const SvgElement& element) {
    if (!is_named(element, "meta")) return false;
    const auto equiv = attr_value_any_case(element, "http-equiv");
    return equiv && equals_lowered(trim_unicode_space(*equiv), "refresh");
}

// The local name of the attribute that an animation element (set, animate and the other
// animate... elements) sets on its target, or none for any other element.
std::optional<std::string_view> animation_target(const SvgElement& element) {
    if (!is_named(element, "set") && !starts_with_lowered(element.name, "animate")) {
        return std::nullopt;
    }
    auto target = attr_value_any_case(element, "attributename");
    if (!target) return std::nullopt;
    return local_name(trim_unicode_space(*target));
}

}  // namespace

// Style elements whose text is unsafe go; so do animations that would set an event handler, or
// a link to an unsafe URL, and HTML base elements, which would send every relative URL of the
// page that shows the document to the address they name. Then every attribute, whatever its name,
// whose value holds an unsafe URL in any of the ways is_unsafe_url_text reads it, and every SVG
// document URL outside an image; a picture without a media type stays on an image. With
// keep_root_in_box, the root's attributes that move it or draw it beyond its box go, and the
// animations that would set them.
void remove_unsafe_links(SvgElement& root, bool remove_external_refs, bool allow_data_images,
                         bool keep_root_in_box) {
    auto unsafe = [&](std::string_view text) {
        return is_unsafe_url_text(text, remove_external_refs, allow_data_images) ||
               holds_html_data_url(text);
    };
    // Each value is judged as a browser reads it (which drops the tab of "java\tscript:") and
    // as cleanupAttrs, which the sanitizer runs after these tests, would write it (a blank then,
    // and leading Unicode space trimmed off a relative URL).
    auto either_form = [](std::string_view value, auto test) {
        return test(value) ||
               (!is_collapsed(value) && may_name_a_url(value) && test(collapse_white_space(value)));
    };
    remove_children_by(root, [&](const SvgElement& child) {
        if (is_named(child, "style")) return unsafe(element_text(child));
        if (is_named(child, "base") || is_refresh(child)) return true;
        const auto target = animation_target(child);
        if (!target) return false;
        if (starts_with_lowered(*target, "on")) return true;
        if (!is_link_name(*target)) return false;
        for (std::string_view key : {"to", "from", "by", "values"}) {
            auto value = attr_value_any_case(child, key);
            if (value && either_form(*value, [&](std::string_view form) {
                    return unsafe(form) || holds_svg_document_url(form);
                })) {
                return true;
            }
        }
        return false;
    });
    for_each_element(root, [&](SvgElement& element) {
        const bool image = is_image_element(element);
        remove_attributes_if(element, [&](const auto& attribute) {
            if (is_srcdoc(attribute.name)) return true;
            const bool picture_link =
                image && allow_data_images && is_link_name(local_name(attribute.name));
            return either_form(attribute.value, [&](std::string_view form) {
                if (picture_link && is_untyped_raster_data_url(form)) return false;
                return unsafe(form) || (!image && holds_svg_document_url(form));
            });
        });
    });
    if (keep_root_in_box) {
        remove_attributes_if(root, [](const auto& attribute) {
            return is_outside_box_attribute(local_name(attribute.name));
        });
        const auto root_id = attr_value(root, "id");
        // Animations of those attributes on the root: its own children without a target, and
        // any that names the root's id.
        auto animates_root = [&](const SvgElement& child, bool under_root) {
            const bool motion = is_named(child, "animatemotion");
            const auto target = animation_target(child);
            if (!motion && !(target && is_outside_box_attribute(*target))) return false;
            const auto href = attr_value_any_case(child, "href");
            if (!href) return under_root;
            const std::string_view link = trim_unicode_space(*href);
            return root_id && link.starts_with('#') && link.substr(1) == *root_id;
        };
        remove_children_if(root,
                           [&](const SvgElement& child) { return animates_root(child, true); });
        remove_children_by(root,
                           [&](const SvgElement& child) { return animates_root(child, false); });
    }
    // After the last removal of elements inside HTML: an empty HTML element that is not void is
    // written with its end tag, since an HTML parser ignores "/>" on it and everything after it,
    // the rest of the page included, would fall inside it.
    close_html_elements(root);
}

void remove_unsafe_links(SvgElement& root, const PluginArgs& args) {
    auto flag = [&](std::string_view key, bool fallback) {
        const JsonValue* value = args.params.find(key);
        const bool* b = value ? std::get_if<bool>(&value->v) : nullptr;
        return b ? *b : fallback;
    };
    remove_unsafe_links(root, flag("removeExternal", false), flag("allowDataImages", true),
                        flag("keepRootInBox", false));
}

}  // namespace tarnel
