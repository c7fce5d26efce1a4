#pragma once
// The typed JSON pull reader: reads option texts straight into records with the reader's own
// messages, each ending " at line L column C" (1-based lines, columns counted in bytes).
//
// A record declares its fields once:
//     const JsonRecord<PluginSpecCore>& plugin_spec_record() {
//         static const JsonRecord<PluginSpecCore> record{
//             "struct PluginSpecCore",
//             {json_required("name", &PluginSpecCore::name),
//              json_field("params", &PluginSpecCore::params)}};
//         return record;
//     }
//     // lets lists of the record (and other records holding it) read it
//     inline void read_json(JsonReader& r, PluginSpecCore& v) { read_record(r,
//     plugin_spec_record(), v); }
// and a caller reads an option text with
//     auto options = read_option_text(text, trace_options_record(), "Invalid trace options JSON:
//     ");

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"

namespace tarnel {

// Arrays and objects may nest 128 deep; the 129th level fails with "recursion limit exceeded".
inline constexpr int JSON_RECURSION_LIMIT = 128;

// A byte cursor over one JSON text. Every failure throws TarnelError with the reader's message
// and position.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // Fails with "trailing characters" unless only JSON white space is left.
    void finish();

    // Scalars (each skips leading JSON white space). Integer fields take integer literals only;
    // the expectation texts are "u8", "usize", "f64", "a boolean" and "a string".
    std::uint8_t read_u8();
    std::uint64_t read_usize();
    double read_f64();
    bool read_bool();
    void read_string(std::string& out);
    // Consumes a null and returns true; returns false (consuming only white space) otherwise.
    bool read_null();
    // Any JSON value: integers that fit 64 bits as uint64 (non-negative) or int64, other numbers
    // as double; a key given twice in one object, at any depth, is "duplicate field"; members
    // come out key-sorted.
    JsonValue read_value();
    // Checks and skips one value of any kind and depth (no depth limit: uses its own stack).
    void skip_value();

    // Arrays: begin_sequence fails with an invalid-type message naming expected unless an array
    // starts; next_element returns false at the closing bracket (first starts as true);
    // end_sequence consumes the bracket ("trailing characters" when elements are left).
    void begin_sequence(std::string_view expected);
    bool next_element(bool& first);
    void end_sequence();
    // Fails with message positioned after the array's closing bracket, as length errors are.
    [[noreturn]] void fail_after_sequence(std::string message);

    // Reads an object or array of the named record; read_field(reader, context, index) reads
    // the value of field index. The array form holds the first `positional` fields only. Used
    // by read_record.
    void read_record_fields(std::string_view record_name,
                            const std::vector<std::string_view>& names,
                            const std::vector<bool>& required, std::size_t positional,
                            void (*read_field)(JsonReader&, void*, std::size_t), void* context);

    // Throws the message with " at line L column C" for the byte index given.
    [[noreturn]] void fail_at(std::size_t index, std::string_view message) const;

private:
    struct Number {
        enum Kind { Unsigned, Signed, Float, HugeInteger } kind = Float;
        std::uint64_t u = 0;
        std::int64_t i = 0;
        double f = 0.0;
    };

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    bool skip_whitespace();
    [[noreturn]] void fail(std::string_view message) const { fail_at(pos_, message); }
    [[noreturn]] void fail_peek(std::string_view message) const;
    [[noreturn]] void fail_invalid_type(std::string_view expected);
    [[noreturn]] void fail_after_object(std::string message);
    void parse_ident(std::string_view rest);
    Number read_number(std::string_view expected);
    Number parse_number(bool positive);
    // The text of the number just read (for integers beyond 64 bits, named as written).
    std::string number_literal() const {
        return std::string(text_.substr(number_start_, pos_ - number_start_));
    }
    // The number just read as messages name it: "integer `7`" or "floating point `1.5`".
    std::string number_found(const Number& n) const;
    std::uint64_t read_unsigned(std::uint64_t max, std::string_view expected);
    void parse_string(std::string* out);
    void parse_unicode_escape(std::string& out);
    std::uint16_t decode_hex_escape();
    void ignore_number();
    bool next_item(bool& first, char close, std::string_view eof, std::string_view expected_comma);
    void enter_nesting();
    void leave_nesting() { ++remaining_depth_; }
    bool next_key(bool& first, std::string& key);
    void parse_object_colon();
    JsonValue parse_value_here();

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t number_start_ = 0;  // where the last number read began, its sign included
    int remaining_depth_ = JSON_RECURSION_LIMIT;
    std::string scratch_;
    std::vector<char> skip_stack_;
};

// Reads a value of the field's type; overloads found by argument-dependent lookup, so a record
// type adds its own `read_json(JsonReader&, Record&)` to be usable inside lists and records.
inline void read_json(JsonReader& r, std::uint8_t& out) {
    out = r.read_u8();
}
inline void read_json(JsonReader& r, std::uint64_t& out) {
    out = r.read_usize();
}
inline void read_json(JsonReader& r, double& out) {
    out = r.read_f64();
}
inline void read_json(JsonReader& r, bool& out) {
    out = r.read_bool();
}
inline void read_json(JsonReader& r, std::string& out) {
    r.read_string(out);
}
inline void read_json(JsonReader& r, JsonValue& out) {
    out = r.read_value();
}

// null gives none; any other value is read as T.
template <class T>
void read_json(JsonReader& r, std::optional<T>& out) {
    if (r.read_null()) {
        out.reset();
        return;
    }
    T value{};
    read_json(r, value);
    out = std::move(value);
}

// A JSON array of any length ("a sequence").
template <class T>
void read_json(JsonReader& r, std::vector<T>& out) {
    r.begin_sequence("a sequence");
    out.clear();
    bool first = true;
    while (r.next_element(first)) {
        T item{};
        read_json(r, item);
        out.push_back(std::move(item));
    }
    r.end_sequence();
}

// A JSON array of exactly N elements ("an array of length N").
template <class T, std::size_t N>
void read_json(JsonReader& r, std::array<T, N>& out) {
    static const std::string expected = "an array of length " + std::to_string(N);
    r.begin_sequence(expected);
    bool first = true;
    for (std::size_t i = 0; i < N; ++i) {
        if (!r.next_element(first)) {
            r.fail_after_sequence("invalid length " + std::to_string(i) + ", expected " + expected);
        }
        read_json(r, out[i]);
    }
    r.end_sequence();
}

// One field of a record: its JSON key, whether it must be given, and how to read its value.
template <class R>
struct JsonField {
    std::string_view name;
    bool required = false;
    std::function<void(JsonReader&, R&)> read;
};

// A field stored in a member; a missing key leaves the member's default.
template <class R, class T>
JsonField<R> json_field(std::string_view name, T R::*member) {
    return {name, false, [member](JsonReader& r, R& record) { read_json(r, record.*member); }};
}

// A field that must be given ("missing field `name`"; in the array form "invalid length").
template <class R, class T>
JsonField<R> json_required(std::string_view name, T R::*member) {
    return {name, true, [member](JsonReader& r, R& record) { read_json(r, record.*member); }};
}

// The JSON form of a record: an object keyed by field names (unknown keys skipped, a key twice
// is "duplicate field"), or an array of the fields in declared order (a shorter one leaves the
// defaults, a longer one is "trailing characters"). Any other value is "invalid type: {},
// expected {name}"; name reads like "struct TraceOptionsCore". Fields past the first
// `positional` (all of them unless given) can be named in the object form only.
template <class R>
struct JsonRecord {
    std::string name;
    std::vector<std::string_view> names;
    std::vector<bool> required;
    std::vector<std::function<void(JsonReader&, R&)>> readers;
    std::size_t positional = 0;

    JsonRecord(std::string record_name, std::initializer_list<JsonField<R>> fields,
               std::size_t positional_fields = SIZE_MAX)
        : name(std::move(record_name)) {
        for (const auto& field : fields) {
            names.push_back(field.name);
            required.push_back(field.required);
            readers.push_back(field.read);
        }
        positional = std::min(positional_fields, names.size());
    }
};

// Reads one record value at the reader's position into out (which holds the defaults).
template <class R>
void read_record(JsonReader& reader, const JsonRecord<R>& record, R& out) {
    struct Context {
        const JsonRecord<R>* record;
        R* out;
    } context{&record, &out};
    reader.read_record_fields(
        record.name, record.names, record.required, record.positional,
        [](JsonReader& r, void* c, std::size_t index) {
            auto* ctx = static_cast<Context*>(c);
            ctx->record->readers[index](r, *ctx->out);
        },
        &context);
}

// Reads a whole text as exactly one record value (JSON white space around it only), starting
// from a default-made record. Throws TarnelError(prefix + the reader's message).
template <class R>
R read_record_text(std::string_view text, const JsonRecord<R>& record,
                   std::string_view prefix = {}) {
    R out{};
    try {
        JsonReader reader(text);
        read_record(reader, record, out);
        reader.finish();
    } catch (const TarnelError& e) {
        if (prefix.empty()) throw;
        throw TarnelError(std::string(prefix) + e.message());
    }
    return out;
}

// True when an option text holds only characters with the Unicode White_Space property
// (the empty text included); such a text means all defaults.
bool is_blank_option_text(std::string_view text);

// Reads an option text: none or a blank text gives the defaults, any other text is read whole
// by read_record_text. Throws TarnelError(prefix + the reader's message).
template <class R>
R read_option_text(std::optional<std::string_view> text, const JsonRecord<R>& record,
                   std::string_view prefix) {
    if (!text || is_blank_option_text(*text)) return R{};
    return read_record_text(*text, record, prefix);
}

// Reads a whole text as one free-form JSON value ("trailing characters" after it).
JsonValue parse_json_value(std::string_view text);

}  // namespace tarnel
