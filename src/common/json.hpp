#pragma once
// JSON values and the one JSON writer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tarnel {

struct JsonValue;
using JsonArray = std::vector<JsonValue>;
// Members in insertion order; the writer sorts keys by their bytes.
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

// A free-form JSON value. Integers stay integers, doubles stay doubles.
struct JsonValue {
    std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, JsonArray,
                 JsonObject>
        v;

    JsonValue() : v(nullptr) {}
    JsonValue(std::nullptr_t) : v(nullptr) {}
    JsonValue(bool b) : v(b) {}
    JsonValue(int i) : v(static_cast<std::int64_t>(i)) {}
    JsonValue(std::int64_t i) : v(i) {}
    JsonValue(std::uint64_t u) : v(u) {}
    JsonValue(double d) : v(d) {}
    JsonValue(std::string s) : v(std::move(s)) {}
    JsonValue(const char* s) : v(std::string(s)) {}
    JsonValue(JsonArray a) : v(std::move(a)) {}
    JsonValue(JsonObject o) : v(std::move(o)) {}

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(v); }
    // Looks up a member of an object; none for a missing key or a non-object.
    const JsonValue* find(std::string_view key) const;
};

// Appends a double in the JSON number form: shortest round-trip digits, "1.0", "0.00001",
// "1e+16", "1.5e-7"; NaN and infinities as null.
void write_json_double(std::string& out, double value);
// Appends a finite double in the same layout; the exponent carries "+" only when plus_exponent
// is set (reader messages write "1e16", JSON text "1e+16").
void append_shortest_double(std::string& out, double value, bool plus_exponent);
// Appends a JSON string literal; escapes only the quotation mark, the reverse solidus and
// control characters.
void write_json_string(std::string& out, std::string_view text);
// Writes a value as JSON text: compact when indent is 0, else indented by that many blanks per
// level. Object keys come out in ascending byte order.
std::string write_json(const JsonValue& value, unsigned indent = 0);
void write_json(std::string& out, const JsonValue& value, unsigned indent = 0);

}  // namespace tarnel
