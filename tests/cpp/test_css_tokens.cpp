// The CSS tokenizer: token kinds and bodies, escapes decoded, and a cover of every text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "svg/css/css_tokens.hpp"

namespace tarnel {
namespace {

// The tokens of a text, blanks and punctuation left out, as kind letters and bodies.
std::string tokens_of(std::string_view css) {
    // Kinds missing from the switch reach default and are skipped. A token with an empty body is
    // shown by its raw text, so the unfinished "url(" shows as U[url(].
    std::string out;
    CssTokenizer tokens(css);
    CssToken token;
    while (tokens.next(token)) {
        const char* kind = nullptr;
        switch (token.kind) {
            case CssTokenKind::Ident:
                kind = "I";
                break;
            case CssTokenKind::Function:
                kind = "F";
                break;
            case CssTokenKind::AtKeyword:
                kind = "@";
                break;
            case CssTokenKind::Hash:
                kind = "#";
                break;
            case CssTokenKind::String:
                kind = "S";
                break;
            case CssTokenKind::BadString:
                kind = "BS";
                break;
            case CssTokenKind::Url:
                kind = "U";
                break;
            case CssTokenKind::BadUrl:
                kind = "BU";
                break;
            case CssTokenKind::Comment:
                kind = "C";
                break;
            case CssTokenKind::Number:
                kind = "N";
                break;
            case CssTokenKind::Percentage:
                kind = "%";
                break;
            case CssTokenKind::Dimension:
                kind = "D";
                break;
            case CssTokenKind::Cdo:
                kind = "CDO";
                break;
            case CssTokenKind::Cdc:
                kind = "CDC";
                break;
            case CssTokenKind::Delim:
                kind = "d";
                break;
            default:
                continue;
        }
        if (!out.empty()) out += ' ';
        out += kind;
        out += '[';
        out += token.body.empty() ? token.raw : token.body;
        out += ']';
    }
    return out;
}

TEST(CssTokens, KindsAndBodies) {
    struct Row {
        const char* css;
        const char* tokens;
    };
    // An unquoted url() drops its outer blanks. A blank or quote inside it makes a BadUrl, while
    // an escaped ")" stays in it, and a quoted argument makes url a Function followed by a String.
    // Escapes in the name still make a url. A newline ends a string as BadString, whereas a string
    // or comment left open at the end is an ordinary token. Bodies keep their escapes undecoded.
    const Row rows[] = {
        {"url( a.png )", "U[a.png]"},
        {"URL( 'a.png' )", "F[URL] S[a.png]"},
        {"url(a b)", "BU[a b]"},
        {"url(x\"y)z", "BU[x\"y] I[z]"},
        {"url(x\\)y)", "U[x\\)y]"},
        {"url(", "U[url(]"},
        {"\\75 rl(x)", "U[x]"},
        {"u\\72l(x)", "U[x]"},
        {"src(\"a\")", "F[src] S[a]"},
        {"'x\n}url(y)", "BS[x] U[y]"},
        {"\"\\\"\" url(y)", "S[\\\"] U[y]"},
        {"\"abc", "S[abc]"},
        {"'a\\\nb'", "S[a\\\nb]"},
        {"/*'*/@import\"h\";", "C['] @[import] S[h]"},
        {"/* open", "C[ open]"},
        {"a{b:\\27}c", "I[a] I[b] I[\\27] I[c]"},
        {"1e3px 5% -.5 +2", "D[1e3px] %[5%] N[-.5] N[+2]"},
        {"<!-- -->", "CDO[<!--] CDC[-->]"},
        {"#a1 # -x --y", "#[a1] d[#] I[-x] I[--y]"},
        {"@ \\", "d[@] I[\\]"},  // an escape at the end is one
        {"expression(", "F[expression]"},
    };
    for (const Row& row : rows) EXPECT_EQ(tokens_of(row.css), row.tokens) << row.css;
}

TEST(CssTokens, Unescaped) {
    struct Row {
        const char* body;
        std::string value;
    };
    // css_unescaped turns a hex escape into its character and eats one following blank, with CRLF
    // counting as one. Zero, values past the Unicode range and surrogates all give the same
    // replacement bytes. An escaped newline is removed, any other escaped character stands for
    // itself, and a backslash at the end is dropped.
    const Row rows[] = {
        {"plain", "plain"},
        {"\\41 b", "Ab"},
        {"\\41\r\nb", "Ab"},
        {"\\0", "\xEF\xBF\xBD"},
        {"\\110000", "\xEF\xBF\xBD"},
        {"\\D800", "\xEF\xBF\xBD"},
        {"a\\\nb", "ab"},
        {"\\\"x", "\"x"},
        {"\\6a avascript:", "javascript:"},
        {"end\\", "end"},
    };
    // scratch is shared across rows; each result is compared before the next call reuses it.
    std::string scratch;
    for (const Row& row : rows) EXPECT_EQ(css_unescaped(row.body, scratch), row.value) << row.body;
}

// Every prefix of texts full of unfinished constructs is cut into non-empty tokens that
// together are the whole text.
TEST(CssTokens, TokensCoverEveryText) {
    // Every prefix length from zero to the full size is tokenized, so each construct is cut off at
    // every possible point, including inside escapes and multi-byte characters.
    const std::string texts[] = {
        "a{b:url( \"x\\\") }/*c*/'d\\\ne'\r\n#f\\ @g -->\\75 rl(h\\)i j) <!-- 1.5e-3% +.x",
        "url(\\",
        "'\\",
        "@\\",
        "-\\",
        "#\\",
        "u\\72l( x",
        "url(  'y",
        "\xC3\xA9\\e9 url(\x01)",
    };
    for (const std::string& text : texts) {
        for (std::size_t size = 0; size <= text.size(); ++size) {
            const std::string_view css(text.data(), size);
            CssTokenizer tokens(css);
            CssToken token;
            std::string joined;
            while (tokens.next(token)) {
                // A non-empty raw text on every token, together with the join check below, means
                // no byte is dropped or repeated and each call moves forward.
                ASSERT_FALSE(token.raw.empty()) << css;
                joined += token.raw;
            }
            EXPECT_EQ(joined, css);
        }
    }
}

}  // namespace
}  // namespace tarnel
