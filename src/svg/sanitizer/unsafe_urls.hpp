#pragma once
// The unsafe-URL tests of the sanitizer and the validation report: every URL a value can hold,
// read the way a browser reads it.

#include <string_view>

namespace tarnel {

// True when a value must go because a browser could run script through it, or, with
// remove_external_refs, fetch through it from another host. The value is read every way it can
// hold a URL: as one URL; as a list, each item between commas, semicolons and blanks, and again
// with tabs and line breaks as separators too (srcset, ping, animation values, a refresh target
// after its "url="); and as CSS, tokenized as a browser does (comments, escapes, strings that a
// line break ends), each url() argument and each string (image-set, @import, src()). Each URL is
// read as a browser reads it: tab, line feed and carriage return dropped anywhere, leading
// controls, blanks and quotes skipped, letters folded, a backslash read as a slash. Unsafe: the
// javascript: and vbscript: schemes, expression( anywhere, data: URLs unless allow_data_images
// and an image type (in CSS, also a font type is kept, and an image only when allowed); with
// remove_external_refs also URLs that begin with "//" or with a network scheme (http, https, ftp,
// ws, wss, file) or any scheme followed by "//". Nothing else: a scheme named later inside a URL
// (an https: address whose query holds "javascript:") does not count.
bool is_unsafe_url_text(std::string_view text, bool remove_external_refs, bool allow_data_images);

// True when the value, read as one URL or as a list as above, is a data: URL of an SVG document,
// which runs its scripts wherever it is shown as a document rather than as an image.
bool holds_svg_document_url(std::string_view text);

// True when the value is one base64 data URL without a media type ("data:;base64,...") whose
// decoded bytes begin with the signature of a PNG, JPEG, GIF or WebP picture. Editors write
// pictures so; an image element shows them (and nothing else, an SVG document included) only as
// that picture. The data may hold nothing but base64 and ASCII white space.
bool is_untyped_raster_data_url(std::string_view text);

}  // namespace tarnel
