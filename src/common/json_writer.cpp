// The one JSON writer: compact or indented text, keys in ascending byte order, doubles in their
// shortest round-trip digits.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/json.hpp"

namespace tarnel {

namespace {

// Declared ahead because write_json, defined above the helpers, calls it, and write_array and
// write_object recurse back into it.
void write_value(std::string& out, const JsonValue& value, unsigned indent, unsigned depth);

}  // namespace

// Scans members in stored order and returns the first whose key matches, so with a key given twice
// the earlier member wins; null when the value is not an object or the key is absent.
const JsonValue* JsonValue::find(std::string_view key) const {
    const auto* object = std::get_if<JsonObject>(&v);
    if (object == nullptr) return nullptr;
    for (const auto& member : *object) {
        if (member.first == key) return &member.second;
    }
    return nullptr;
}

void write_json_double(std::string& out, double value) {
    // JSON has no NaN or infinity literal, so every non-finite double is written as null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    append_shortest_double(out, value, true);
}

void append_shortest_double(std::string& out, double value, bool plus_exponent) {
    // to_chars in scientific form yields the shortest round-trip digits as "d.ddde+XX";
    // we take the digits and the exponent apart and lay them out ourselves.
    char sci[40];
    // to_chars in scientific form writes the exponent like printf's %e, always with a sign and at
    // least two digits, e.g. 150 gives "1.5e+02".
    const auto result = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    const char* p = sci;
    const char* end = result.ptr;
    char layout[48];
    char* o = layout;
    if (*p == '-') {
        *o++ = '-';
        ++p;
    }
    char digits[24];
    int count = 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.') digits[count++] = *p;
    }
    while (count > 1 && digits[count - 1] == '0') --count;
    ++p;  // the 'e'
    const bool negative_exponent = p < end && *p == '-';
    // Skips the exponent's sign character unconditionally, since to_chars always writes one.
    ++p;
    int exponent = 0;
    for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
    if (negative_exponent) exponent = -exponent;

    // Exponents 0 to 15 are written in fixed form with at least one fraction digit: "1.5e+02" pads
    // to "150" and then gets ".0", giving "150.0"; zero gives "0.0".
    if (exponent >= 0 && exponent <= 15) {
        for (int i = 0; i <= exponent; ++i) *o++ = i < count ? digits[i] : '0';
        *o++ = '.';
        if (count > exponent + 1) {
            for (int i = exponent + 1; i < count; ++i) *o++ = digits[i];
        } else {
            *o++ = '0';
        }
    } else if (exponent < 0 && exponent >= -5) {
        *o++ = '0';
        *o++ = '.';
        for (int i = 0; i < -exponent - 1; ++i) *o++ = '0';
        for (int i = 0; i < count; ++i) *o++ = digits[i];
    } else {
        *o++ = digits[0];
        if (count > 1) {
            *o++ = '.';
            for (int i = 1; i < count; ++i) *o++ = digits[i];
        }
        *o++ = 'e';
        if (exponent < 0) {
            *o++ = '-';
        } else if (plus_exponent) {
            *o++ = '+';
        }
        // The magnitude is written without padding, so "e-07" becomes "e-7".
        o = std::to_chars(o, layout + sizeof layout, exponent < 0 ? -exponent : exponent).ptr;
    }
    out.append(layout, static_cast<std::size_t>(o - layout));
}

void write_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x20 up, non-ASCII UTF-8 bytes included, pass unchanged; only control bytes,
        // the quote and the backslash are escaped.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Flushes the run of unescaped bytes before this one in a single append.
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default: {
                const char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                out.append(escape, 6);
            }
        }
    }
    // Flushes the run left after the last escaped byte, or the whole text when none was escaped.
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

std::string write_json(const JsonValue& value, unsigned indent) {
    std::string out;
    write_json(out, value, indent);
    return out;
}

// Indent 0 gives the compact form; any other value is the number of spaces per nesting level.
void write_json(std::string& out, const JsonValue& value, unsigned indent) {
    write_value(out, value, indent, 0);
}

namespace {

void append_integer(std::string& out, auto value) {
    char buffer[24];
    // 24 bytes hold any 64-bit integer: at most 20 digits, or a sign and 19.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

// Starts a new line indented for the given nesting depth (pretty form only).
void new_line(std::string& out, unsigned indent, unsigned depth) {
    // The compact form writes no line breaks or indentation at all.
    if (indent == 0) return;
    out += '\n';
    // Indents indent × depth spaces, e.g. indent 2 at depth 3 gives 6.
    out.append(static_cast<std::size_t>(indent) * depth, ' ');
}

void write_array(std::string& out, const JsonArray& array, unsigned indent, unsigned depth) {
    // An empty array stays "[]" on one line even in the pretty form.
    if (array.empty()) {
        out += "[]";
        return;
    }
    out += '[';
    bool first = true;
    for (const auto& item : array) {
        if (!first) out += ',';
        first = false;
        new_line(out, indent, depth + 1);
        write_value(out, item, indent, depth + 1);
    }
    // With indent 2 at depth 0, [1,2] comes out as "[", "  1,", "  2", "]" on four lines.
    new_line(out, indent, depth);
    out += ']';
}

void write_member(std::string& out, const std::pair<std::string, JsonValue>& member,
                  unsigned indent, unsigned depth) {
    write_json_string(out, member.first);
    // The pretty form puts a space after the colon.
    out += indent == 0 ? ":" : ": ";
    // depth is the enclosing object's, so the value's own contents indent one level past its key's
    // line.
    write_value(out, member.second, indent, depth + 1);
}

void write_object(std::string& out, const JsonObject& object, unsigned indent, unsigned depth) {
    if (object.empty()) {
        out += "{}";
        return;
    }
    out += '{';
    bool first = true;
    const auto write_next = [&](const std::pair<std::string, JsonValue>& member) {
        if (!first) out += ',';
        first = false;
        new_line(out, indent, depth + 1);
        write_member(out, member, indent, depth);
    };
    const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
    // std::string comparison orders by unsigned byte, which gives the ascending byte order of
    // keys.
    if (std::is_sorted(object.begin(), object.end(), by_key)) {
        // Built objects usually list their keys in order already: no sorted copy needed.
        for (const auto& member : object) write_next(member);
    } else {
        // Sorts pointers to the members rather than copies of them; stable_sort keeps members that
        // share a key in their stored order.
        std::vector<const std::pair<std::string, JsonValue>*> order;
        order.reserve(object.size());
        for (const auto& member : object) order.push_back(&member);
        std::stable_sort(order.begin(), order.end(),
                         [](const auto* a, const auto* b) { return a->first < b->first; });
        for (const auto* member : order) write_next(*member);
    }
    new_line(out, indent, depth);
    out += '}';
}

// Depth is bounded: parsed values nest at most 128 levels and built values are shallow.
void write_value(std::string& out, const JsonValue& value, unsigned indent, unsigned depth) {
    // Each case index must match JsonValue's alternative order, since every case reads the
    // alternative of the type it names.
    switch (value.v.index()) {
        case 0:
            out += "null";
            break;
        case 1:
            out += std::get<bool>(value.v) ? "true" : "false";
            break;
        case 2:
            append_integer(out, std::get<std::int64_t>(value.v));
            break;
        case 3:
            append_integer(out, std::get<std::uint64_t>(value.v));
            break;
        case 4:
            write_json_double(out, std::get<double>(value.v));
            break;
        case 5:
            write_json_string(out, std::get<std::string>(value.v));
            break;
        case 6:
            write_array(out, std::get<JsonArray>(value.v), indent, depth);
            break;
        case 7:
            write_object(out, std::get<JsonObject>(value.v), indent, depth);
            break;
    }
}

}  // namespace

}  // namespace tarnel
