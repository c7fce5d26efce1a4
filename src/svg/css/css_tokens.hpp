#pragma once
// The CSS tokenizer (CSS Syntax Level 3, section 4): style sheets, style attributes and any
// value that may be CSS are cut into tokens the way a browser cuts them, so that the URL tests
// see the same url() arguments and strings as the browser, whatever comments, escapes, quotes and
// unfinished strings stand around them. Tokens are views of the text; nothing is allocated
// unless an escape has to be decoded.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnel {

enum class CssTokenKind {
    Ident,
    Function,   // an identifier and "(": body is the name
    AtKeyword,  // "@" and an identifier: body is the name
    Hash,       // "#" and identifier characters: body is what follows "#"
    String,     // body is the text between the quotes, escapes not decoded
    BadString,  // a string that a line break ends: body is its text up to the break
    Url,        // url( with an unquoted argument: body is the argument, blanks trimmed
    BadUrl,     // an unquoted url( argument broken by a quote, "(", a blank or a control
    Number,
    Percentage,
    Dimension,
    Whitespace,
    Comment,  // "/*" to "*/" (or to the end): body is the text inside
    Cdo,      // "<!--"
    Cdc,      // "-->"
    Colon,
    Semicolon,
    Comma,
    OpenSquare,
    CloseSquare,
    OpenParen,
    CloseParen,
    OpenCurly,
    CloseCurly,
    Delim,  // any other single code point
};

struct CssToken {
    CssTokenKind kind = CssTokenKind::Delim;
    std::string_view raw;   // every byte the token took, in order
    std::string_view body;  // the part that carries its value (see CssTokenKind)
};

// Reads tokens from the front of a text, one at a time.
class CssTokenizer {
public:
    explicit CssTokenizer(std::string_view text) : text_(text) {}

    // Reads the next token into token; false at the end of the text.
    bool next(CssToken& token);

    // The offset of the next byte to read.
    std::size_t position() const { return pos_; }

private:
    void consume_escape();
    void consume_ident_sequence();
    void consume_number();
    CssTokenKind consume_string(char quote, bool& closed);
    CssTokenKind consume_ident_like(std::size_t start, std::string_view& body);
    CssTokenKind consume_url(std::string_view& body);

    bool starts_ident(std::size_t at) const;
    bool starts_number(std::size_t at) const;
    bool valid_escape(std::size_t at) const;
    char peek(std::size_t at) const { return at < text_.size() ? text_[at] : '\0'; }
    bool at_end(std::size_t at) const { return at >= text_.size(); }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// The value of a token's body with its escapes decoded (a backslash and up to six hex digits
// with one white space after them for that code point, zero, surrogates and values past
// U+10FFFF for U+FFFD; a backslash before a line break dropped; before anything else that
// character): the body itself when it holds no backslash, else the decoded text in scratch.
std::string_view css_unescaped(std::string_view body, std::string& scratch);

// True for the white space of CSS: blank, tab, line feed, carriage return, form feed.
constexpr bool is_css_space(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f';
}

}  // namespace tarnel
