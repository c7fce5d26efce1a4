// The command line's value rules (the argument cursor, integers, decimals, the decimals limit)
// and the optimizer settings read from the "--tarnel" options.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "cli/args.hpp"
#include "cli/tarnel_options.hpp"
#include "common/json.hpp"
#include "test_support.hpp"

namespace tarnel {
namespace {

using testing::error_of;

// Each row pairs a text with what parse_cli_integer gives under the widest limit, and an empty
// optional means refusal. One leading plus and leading zeros are accepted. Refused are any minus
// (even on zero), blanks on either side, a point, an exponent, digit separators, a doubled sign,
// non-ASCII digits and one past UINT64_MAX.
TEST(CliValues, Integers) {
    struct Row {
        const char* text;
        std::optional<std::uint64_t> value;
    };
    const Row rows[] = {
        {"4", 4},         {"+4", 4},     {"007", 7},  {"18446744073709551615", UINT64_MAX},
        {"-4", {}},       {"-0", {}},    {"", {}},    {"+", {}},
        {"-", {}},        {" 4", {}},    {"4 ", {}},  {"4.0", {}},
        {"1e3", {}},      {"1_000", {}}, {"++4", {}}, {"18446744073709551616", {}},
        {"\xd9\xa4", {}},  // an Arabic-Indic digit is no ASCII digit
    };
    for (const Row& row : rows) {
        EXPECT_EQ(parse_cli_integer(row.text, UINT64_MAX), row.value) << row.text;
    }
    // The limit is inclusive: under a limit of 255, "255" passes and "256" fails. Leading zeros do
    // not count toward the size, so 22 zeros before 255 still read as 255.
    EXPECT_EQ(parse_cli_integer("255", 255), 255u);
    EXPECT_EQ(parse_cli_integer("256", 255), std::nullopt);
    EXPECT_EQ(parse_cli_integer("0000000000000000000000255", 255), 255u);
}

TEST(CliValues, CursorMessages) {
    // One cursor serves every check below, and each call takes the next argument whether it
    // succeeds or throws: "x" goes to --a, "-1" to --max-size, "-1x" to --min-area, and so on.
    // That is why more() is false after the eighth read.
    ArgCursor cursor({"x", "-1", "-1x", "70000", "65535", "1,5", "1e400", "nan"});
    EXPECT_EQ(cursor.value("--a"), "x");
    // "-1" gets the negativity message while "-1x" on the next line gets the integer message, so
    // the sign message is given only for a well-formed negative number.
    EXPECT_EQ(error_of([&] { cursor.integer("--max-size"); }), "--max-size must not be negative");
    EXPECT_EQ(error_of([&] { cursor.integer("--min-area"); }), "--min-area must be an integer");
    EXPECT_EQ(error_of([&] { cursor.decimals("--decimals"); }), "--decimals must be at most 65535");
    EXPECT_EQ(cursor.decimals("--precision"), 65535u);
    EXPECT_EQ(error_of([&] { cursor.decimal("--scale"); }), "--scale must be a number");
    // "1e400" overflows a double and becomes infinity rather than an error, and "nan" reads as
    // NaN, so decimal() lets non-finite values through; decimals() above caps at 65535 inclusive.
    EXPECT_EQ(cursor.decimal("--at"), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(cursor.decimal("--error")));
    EXPECT_FALSE(cursor.more());
    EXPECT_EQ(error_of([&] { cursor.value("--output"); }), "--output requires a value");
    // byte() accepts a leading plus. An out-of-range "256" gets the integer message, not an "at
    // most" message like the one decimals() gives.
    ArgCursor bytes({"256", "+16"});
    EXPECT_EQ(error_of([&] { bytes.byte("--quantize"); }), "--quantize must be an integer");
    EXPECT_EQ(bytes.byte("--alpha-threshold"), 16);
}

// Reads the options of a command that takes --a (a value, once), --op (collected) and --flag.
std::string read_options(std::vector<std::string> args) {
    ArgCursor cursor(std::move(args));
    std::string seen;
    while (cursor.more()) {
        // next() returns only the part before the first '=', so "--a=1=2" matches "--a" and
        // value() later yields "1=2"; fail_unknown() names the whole argument, joined part
        // included.
        const std::string name = cursor.next();
        if (name == "--a") {
            seen += "a=" + cursor.value(name) + ";";
        } else if (name == "--op") {
            // repeated_value() takes a value as value() does but lets the option recur, which is
            // why "--op" appears twice in the first row.
            seen += "op=" + cursor.repeated_value(name) + ";";
        } else if (name == "--flag") {
            seen += "flag;";
        } else {
            cursor.fail_unknown();
        }
    }
    return seen;
}

TEST(CliValues, JoinedValuesEndOfOptionsAndRepeats) {
    struct Row {
        std::vector<std::string> args;
        const char* result;  // the options read, or the message
    };
    // A value is split at the first '=' or taken unchanged from the next argument, even when that
    // looks like an option. "--" ends the options and is itself a valid value, and a joined value
    // given to a flag is refused even when empty. An argument after "--" is refused by the cursor
    // itself, since this helper would otherwise read "--a" as an option.
    const Row rows[] = {
        {{"--a=1=2", "--op=", "--op", "x=y", "--flag"}, "a=1=2;op=;op=x=y;flag;"},
        {{"--a", "--a=1"}, "a=--a=1;"},  // a value is the next argument, unchanged
        {{
             "--flag",
             "--",
         },
         "flag;"},
        {{"--a", "--", "--"}, "a=--;"},
        {{"--flag", "--flag"}, "flag;flag;"},
        {{"--a", "1", "--a=2"}, "--a can be given only once"},
        {{"--flag=yes"}, "--flag does not take a value"},
        {{"--flag=", "--a", "1"}, "--flag does not take a value"},
        {{"--b=1"}, "unknown option --b=1"},
        {{"-a=1"}, "unknown option -a=1"},
        {{"--=1"}, "unknown option --=1"},
        {{"--flag", "--", "--a", "1"}, "unexpected argument --a"},
        {{"--a="}, "a=;"},
        {{"--a"}, "--a requires a value"},
    };
    for (const Row& row : rows) {
        std::string result;
        // result is assigned only when read_options returns, so an empty result means it threw and
        // the error text is compared instead; every row expecting success reads at least one
        // option.
        const std::string error = error_of([&] { result = read_options(row.args); });
        EXPECT_EQ(result.empty() ? error : result, row.result) << row.args[0];
    }
}

TEST(CliValues, Decimals) {
    // Accepted are case-insensitive nan and infinity names with or without a sign, a bare leading
    // or trailing point, a signed exponent and an exponent that overflows to infinity.
    for (const char* good : {"nan", "INF", "-Infinity", ".5", "5.", "+5e-3", "1E400"}) {
        ArgCursor cursor({good});
        EXPECT_EQ(error_of([&] { cursor.decimal("--at"); }), "<no error>") << good;
    }
    // Refused are blanks on either side, a comma, a hex prefix, an exponent without digits, a lone
    // point, an empty text and the truncated "infinit".
    for (const char* bad : {" 1", "1,5", "0x10", "1e", ".", "", "infinit", "1 "}) {
        ArgCursor cursor({bad});
        EXPECT_EQ(error_of([&] { cursor.decimal("--at"); }), "--at must be a number") << bad;
    }
}

// Reads every argument as a "--tarnel" option into a fresh state.
TarnelCliState read_state(std::vector<std::string> args) {
    ArgCursor cursor(std::move(args));
    TarnelCliState state;
    while (cursor.more()) {
        const std::string argument = cursor.next();
        // parse_common_tarnel_options reads any value it needs through the same cursor, and it
        // throws on an argument it does not know, as "--tarnel-presets" in the failure rows shows.
        parse_common_tarnel_options(cursor, argument, state);
    }
    return state;
}

TEST(TarnelOptions, DefaultsAndValues) {
    // With no arguments the defaults are preset "default", no plugins or disabled names, no float
    // precision, an indent of 2, every flag off, and eol and datauri unset.
    const OptimizeOptionsCore defaults = read_state({}).options();
    EXPECT_EQ(defaults.preset, "default");
    EXPECT_TRUE(defaults.plugins.empty() && defaults.disabled.empty());
    EXPECT_EQ(defaults.float_precision, std::nullopt);
    EXPECT_EQ(defaults.indent, 2u);
    EXPECT_FALSE(defaults.multipass || defaults.pretty || defaults.final_newline);
    EXPECT_FALSE(defaults.eol || defaults.datauri);

    // Values are stored with few checks: the order keeps its case, any preset name is accepted,
    // and a repeated disabled name is kept twice. "+3" reads as 3, 1000 is the largest indent
    // allowed, and datauri is not checked. A plugin given without a colon gets empty params, and
    // its JSON may be followed by a blank.
    const TarnelCliState state = read_state({"--tarnel",
                                             "--tarnel-order",
                                             "Before",
                                             "--tarnel-preset",
                                             "nonsense",
                                             "--tarnel-disable",
                                             "sortAttrs",
                                             "--tarnel-disable=sortAttrs",
                                             "--tarnel-precision",
                                             "+3",
                                             "--tarnel-multipass",
                                             "--tarnel-pretty",
                                             "--tarnel-indent",
                                             "1000",
                                             "--tarnel-eol",
                                             "crlf",
                                             "--tarnel-final-newline",
                                             "--tarnel-datauri",
                                             "x",
                                             "--tarnel-plugin",
                                             "removeAttrs",
                                             "--tarnel-plugin",
                                             "p:{\"a\":[1,{\"b\":null}]} "});
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.order, "Before");
    const OptimizeOptionsCore options = state.options();
    EXPECT_EQ(options.preset, "nonsense");
    EXPECT_EQ(options.disabled, (std::vector<std::string>{"sortAttrs", "sortAttrs"}));
    EXPECT_EQ(options.float_precision, 3u);
    EXPECT_TRUE(options.multipass && options.pretty && options.final_newline);
    EXPECT_EQ(options.indent, 1000u);
    EXPECT_EQ(options.eol, "crlf");
    EXPECT_EQ(options.datauri, "x");
    ASSERT_EQ(options.plugins.size(), 2u);
    EXPECT_EQ(options.plugins[0].name, "removeAttrs");
    EXPECT_EQ(write_json(options.plugins[0].params), "{}");
    EXPECT_EQ(options.plugins[1].name, "p");
    EXPECT_EQ(write_json(options.plugins[1].params), "{\"a\":[1,{\"b\":null}]}");
    // An empty name before the colon is kept as an empty plugin name rather than refused.
    EXPECT_EQ(read_state({"--tarnel-plugin", ":{}"}).plugins.at(0).name, "");
}

TEST(TarnelOptions, Failures) {
    struct Row {
        std::vector<std::string> args;
        const char* message;
    };
    // Beyond the range and repeat checks, eol is case-sensitive and --tarnel-config is refused.
    // Plugin params must be a JSON object, an empty text after the colon is a JSON error, and JSON
    // errors carry a line and column. Option names match exactly, so "--tarnel-presets" and
    // "--tarnel-pretty-x" are unknown while "--tarnel-list-plugins" is read.
    const Row rows[] = {
        {{"--tarnel-precision", "-1"}, "--tarnel-precision must not be negative"},
        {{"--tarnel-precision", "9", "--tarnel-precision", "3"},
         "--tarnel-precision can be given only once"},
        {{"--tarnel-disable", "frob"}, "Unknown TARNEL plugin: frob"},
        {{"--tarnel-eol", "cr"}, "--tarnel-eol must be lf or crlf"},
        {{"--tarnel-eol", "CRLF"}, "--tarnel-eol must be lf or crlf"},
        {{"--tarnel-precision", "65536"}, "--tarnel-precision must be at most 65535"},
        {{"--tarnel-indent", "x"}, "--tarnel-indent must be an integer"},
        {{"--tarnel-indent", "1001"}, "--tarnel-indent must be at most 1000"},
        {{"--tarnel-config", "cfg.js"},
         "--tarnel-config is not supported: give the settings as --tarnel- options"},
        {{"--tarnel-plugin", "prefixIds:[1]"}, "Plugin params for prefixIds must be a JSON object"},
        {{"--tarnel-plugin", "x:"},
         "Invalid JSON params for plugin x: EOF while parsing a value at line 1 column 0"},
        {{"--tarnel-plugin", "x:{} {}"},
         "Invalid JSON params for plugin x: trailing characters at line 1 column 4"},
        {{"--tarnel-presets", "none"}, "unknown option --tarnel-presets"},
        {{"--tarnel-list-plugins", "--tarnel-pretty=1"}, "--tarnel-pretty does not take a value"},
        {{"--tarnel-pretty-x=1"}, "unknown option --tarnel-pretty-x=1"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(error_of([&] { read_state(row.args); }), row.message) << row.args[0];
    }
}

}  // namespace
}  // namespace tarnel
