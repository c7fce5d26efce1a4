// libFuzzer target for the JSON reader and writer: any input must either read or fail with a
// TarnelError, and a value that reads must survive write-then-read unchanged.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "common/json_reader.hpp"

namespace {

// Has one field of each kind the option reader handles (text, small and wide integers, a double, a
// flag, an optional, a list, a free JSON value and a list of nested records), so fuzzed option
// text reaches every field reader, nesting included.
struct Sample {
    std::string name;
    std::uint8_t small = 16;
    std::uint64_t count = 8;
    double scale = 1.0;
    bool flag = false;
    std::optional<std::string> title;
    std::vector<std::string> names;
    tarnel::JsonValue params;
    std::vector<Sample> children;
};

// Declared ahead because read_json below calls it, and the record's children field needs that
// read_json for Sample.
const tarnel::JsonRecord<Sample>& sample_record();

}  // namespace

namespace tarnel {
void read_json(JsonReader& r, Sample& out) {
    read_record(r, sample_record(), out);
}
}  // namespace tarnel

namespace {

const tarnel::JsonRecord<Sample>& sample_record() {
    using tarnel::json_field;
    // Built once, on the first call; only name is required.
    static const tarnel::JsonRecord<Sample> record{
        "struct Sample",
        {tarnel::json_required("name", &Sample::name), json_field("small", &Sample::small),
         json_field("count", &Sample::count), json_field("scale", &Sample::scale),
         json_field("flag", &Sample::flag), json_field("title", &Sample::title),
         json_field("names", &Sample::names), json_field("params", &Sample::params),
         json_field("children", &Sample::children)}};
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        (void)tarnel::read_option_text(text, sample_record(), "Invalid sample JSON: ");
    } catch (const tarnel::TarnelError&) {
    }
    // The written text must be a fixed point: reading it back and writing again must give the same
    // text, or the target traps.
    try {
        const tarnel::JsonValue value = tarnel::parse_json_value(text);
        const std::string once = tarnel::write_json(value);
        const std::string twice = tarnel::write_json(tarnel::parse_json_value(once));
        if (once != twice) __builtin_trap();
        (void)tarnel::write_json(value, 2);
    } catch (const tarnel::TarnelError&) {
    }
    return 0;
}
