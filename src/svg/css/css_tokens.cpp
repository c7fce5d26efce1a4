// The CSS tokenizer, following the token rules of CSS Syntax Level 3 (section 4.3) on the raw
// text: carriage returns and form feeds count as line breaks where the standard first turns
// them into line feeds.

#include "svg/css/css_tokens.hpp"

#include <cstdint>

#include "common/text.hpp"

namespace tarnel {

namespace {

// A carriage return, line feed or form feed: the bytes that end a string and that a backslash
// cannot escape.
bool is_newline(char ch) {
    return ch == '\n' || ch == '\r' || ch == '\f';
}

bool is_hex_digit(char ch) {
    return is_ascii_digit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// Letters, "_" and every byte of a code point past ASCII.
bool is_ident_start(char ch) {
    return is_ascii_letter(ch) || ch == '_' || static_cast<unsigned char>(ch) >= 0x80;
}

// Digits and "-" may continue an identifier but not begin one; starts_ident decides when a leading
// "-" begins one.
bool is_ident_char(char ch) {
    return is_ident_start(ch) || is_ascii_digit(ch) || ch == '-';
}

// The controls that break an unquoted url() argument (section 4.3.6).
bool is_non_printable(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    // Tab, line feed, form feed and carriage return are left out because consume_url tests
    // is_css_space first and treats them as the blanks that may close the argument.
    return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

// Expects a hex digit; lowering first makes "F" and "f" both give 15.
std::uint32_t hex_value(char ch) {
    const char h = ascii_lower(ch);
    return static_cast<std::uint32_t>(is_ascii_digit(h) ? h - '0' : h - 'a' + 10);
}

// True when an identifier's raw text, escapes decoded, is "url" in any letter case.
bool names_url(std::string_view raw) {
    if (raw.size() == 3) return equals_lowered(raw, "url");
    // Without a backslash, a name of any other length cannot decode to three letters, so nothing
    // is decoded.
    if (raw.find('\\') == std::string_view::npos) return false;
    std::string scratch;
    return equals_lowered(css_unescaped(raw, scratch), "url");
}

// The kind of a one-byte punctuation token, or Delim for any other byte.
CssTokenKind punctuation_kind(char ch) {
    switch (ch) {
        case '(':
            return CssTokenKind::OpenParen;
        case ')':
            return CssTokenKind::CloseParen;
        case ',':
            return CssTokenKind::Comma;
        case ':':
            return CssTokenKind::Colon;
        case ';':
            return CssTokenKind::Semicolon;
        case '[':
            return CssTokenKind::OpenSquare;
        case ']':
            return CssTokenKind::CloseSquare;
        case '{':
            return CssTokenKind::OpenCurly;
        case '}':
            return CssTokenKind::CloseCurly;
        // Delim is also the answer next() tests to fall through to its later branches.
        default:
            return CssTokenKind::Delim;
    }
}

}  // namespace

bool CssTokenizer::valid_escape(std::size_t at) const {
    // peek gives '\0' past the end, so a backslash as the last byte still counts as an escape;
    // consume_escape then takes only the backslash.
    return peek(at) == '\\' && !is_newline(peek(at + 1));
}

bool CssTokenizer::starts_ident(std::size_t at) const {
    const char c = peek(at);
    if (at_end(at)) return false;
    // A leading "-" begins an identifier when an identifier letter, a second "-" (as in "--x") or
    // an escape follows it.
    if (c == '-') {
        const char d = peek(at + 1);
        return (!at_end(at + 1) && (is_ident_start(d) || d == '-')) || valid_escape(at + 1);
    }
    if (is_ident_start(c)) return true;
    return valid_escape(at);
}

bool CssTokenizer::starts_number(std::size_t at) const {
    char c = peek(at);
    // at is a copy, so skipping the sign here never moves pos_. For example, "+.5" starts a
    // number, but "-." and "+x" do not.
    if (c == '+' || c == '-') c = peek(++at);
    if (is_ascii_digit(c)) return true;
    return c == '.' && is_ascii_digit(peek(at + 1));
}

// At a valid escape's backslash: takes it and what it escapes (section 4.3.7).
void CssTokenizer::consume_escape() {
    ++pos_;
    // A backslash at the end escapes nothing.
    if (at_end(pos_)) return;
    // A non-hex byte is taken as itself, one byte only; further bytes of a code point past ASCII
    // are identifier bytes and are read next.
    if (!is_hex_digit(text_[pos_])) {
        ++pos_;
        return;
    }
    // At most six hex digits belong to the escape, so in "\1234567" the "7" is left over.
    const std::size_t stop = pos_ + 6;
    while (pos_ < stop && !at_end(pos_) && is_hex_digit(text_[pos_])) ++pos_;
    // One white space after the digits ends the escape and is part of it, with CR LF counted as
    // one. For example, "\41 b" takes "\41 " and leaves "b".
    if (!at_end(pos_) && is_css_space(text_[pos_])) {
        if (text_[pos_] == '\r' && peek(pos_ + 1) == '\n') ++pos_;
        ++pos_;
    }
}

void CssTokenizer::consume_ident_sequence() {
    while (!at_end(pos_)) {
        if (is_ident_char(text_[pos_])) {
            ++pos_;
        } else if (valid_escape(pos_)) {
            // The escape is taken whole, so its hex digits and trailing blank stay inside the
            // identifier.
            consume_escape();
        } else {
            return;
        }
    }
}

void CssTokenizer::consume_number() {
    auto digits = [&] {
        while (!at_end(pos_) && is_ascii_digit(text_[pos_])) ++pos_;
    };
    if (peek(pos_) == '+' || peek(pos_) == '-') ++pos_;
    digits();
    // A fraction is taken only when a digit follows the ".", so "1." leaves the "." for the next
    // token.
    if (peek(pos_) == '.' && is_ascii_digit(peek(pos_ + 1))) {
        ++pos_;
        digits();
    }
    const char e = peek(pos_);
    if (e == 'e' || e == 'E') {
        // k probes the exponent without moving pos_. In "1em" no digit follows "e", so "em" stays
        // for next() to read as the unit of a Dimension.
        std::size_t k = pos_ + 1;
        if (peek(k) == '+' || peek(k) == '-') ++k;
        if (is_ascii_digit(peek(k))) {
            pos_ = k;
            digits();
        }
    }
}

// After the opening quote: up to and past the closing one, or to the end; a line break ends a
// bad string and is left for the next token.
CssTokenKind CssTokenizer::consume_string(char quote, bool& closed) {
    while (!at_end(pos_)) {
        const char c = text_[pos_];
        if (c == quote) {
            ++pos_;
            closed = true;
            return CssTokenKind::String;
        }
        // The line break is not taken; it becomes the next token's whitespace.
        if (is_newline(c)) return CssTokenKind::BadString;
        if (c == '\\') {
            if (at_end(pos_ + 1)) {
                ++pos_;
            } else if (is_newline(text_[pos_ + 1])) {
                // A backslash before a line break continues the string, with CR LF taken as one
                // break.
                pos_ += text_[pos_ + 1] == '\r' && peek(pos_ + 2) == '\n' ? 3 : 2;
            } else {
                consume_escape();
            }
            continue;
        }
        ++pos_;
    }
    // An unclosed string at the end is still a String; closed stays false, so next() keeps every
    // byte after the quote as its body.
    return CssTokenKind::String;
}

// An identifier, a function or a url() whose identifier began at start (section 4.3.4).
CssTokenKind CssTokenizer::consume_ident_like(std::size_t start, std::string_view& body) {
    consume_ident_sequence();
    body = text_.substr(start, pos_ - start);
    if (peek(pos_) != '(' || at_end(pos_)) return CssTokenKind::Ident;
    ++pos_;
    if (!names_url(body)) return CssTokenKind::Function;
    while (is_css_space(peek(pos_)) && is_css_space(peek(pos_ + 1))) ++pos_;
    std::size_t k = pos_;
    if (is_css_space(peek(k))) ++k;
    // A quoted url( stays a Function whose argument is read later as a String; the one blank left
    // before the quote becomes a Whitespace token.
    if (peek(k) == '"' || peek(k) == '\'') return CssTokenKind::Function;
    return consume_url(body);
}

// After "url(": an unquoted argument up to ")" (section 4.3.6).
CssTokenKind CssTokenizer::consume_url(std::string_view& body) {
    while (!at_end(pos_) && is_css_space(text_[pos_])) ++pos_;
    const std::size_t start = pos_;
    while (!at_end(pos_)) {
        const char c = text_[pos_];
        if (c == ')') {
            body = text_.substr(start, pos_ - start);
            ++pos_;
            return CssTokenKind::Url;
        }
        // Blanks are allowed only before ")" or the end. For example, "url( a )" gives "a", while
        // "url(a b)" breaks and gives a BadUrl with body "a b".
        if (is_css_space(c)) {
            const std::size_t end = pos_;
            while (!at_end(pos_) && is_css_space(text_[pos_])) ++pos_;
            if (at_end(pos_) || text_[pos_] == ')') {
                body = text_.substr(start, end - start);
                if (!at_end(pos_)) ++pos_;
                return CssTokenKind::Url;
            }
            break;
        }
        if (c == '"' || c == '\'' || c == '(' || is_non_printable(c)) break;
        if (c == '\\') {
            // A backslash before a line break is no escape and breaks the url.
            if (!valid_escape(pos_)) break;
            consume_escape();
            continue;
        }
        ++pos_;
    }
    // Only running out of text reaches the end here, because every break stops on a byte; an
    // unclosed url is still a Url.
    if (at_end(pos_)) {
        body = text_.substr(start);
        return CssTokenKind::Url;
    }
    // The remnants of a bad url: up to ")" or the end, escapes taken whole.
    while (!at_end(pos_) && text_[pos_] != ')') {
        // Escapes are taken whole, so "\)" does not end the remnants.
        if (valid_escape(pos_)) {
            consume_escape();
        } else {
            ++pos_;
        }
    }
    body = text_.substr(start, pos_ - start);
    if (!at_end(pos_)) ++pos_;
    return CssTokenKind::BadUrl;
}

bool CssTokenizer::next(CssToken& token) {
    if (at_end(pos_)) return false;
    const std::size_t start = pos_;
    const char c = text_[pos_];
    // Delim covers a byte no branch takes and a "#" that has no name after it.
    CssTokenKind kind = CssTokenKind::Delim;
    std::string_view body;
    if (c == '/' && peek(pos_ + 1) == '*') {
        const std::size_t close = text_.find("*/", pos_ + 2);
        const std::size_t end = close == std::string_view::npos ? text_.size() : close;
        body = text_.substr(pos_ + 2, end - pos_ - 2);
        pos_ = close == std::string_view::npos ? text_.size() : close + 2;
        kind = CssTokenKind::Comment;
    } else if (is_css_space(c)) {
        while (!at_end(pos_) && is_css_space(text_[pos_])) ++pos_;
        kind = CssTokenKind::Whitespace;
    } else if (c == '"' || c == '\'') {
        ++pos_;
        bool closed = false;
        kind = consume_string(c, closed);
        // For "'ab'", start is 0 and pos_ is 4, so the body is substr(1, 2), which is "ab". A bad
        // or unclosed string keeps everything after the quote.
        body = text_.substr(start + 1, pos_ - start - 1 - (closed ? 1 : 0));
    } else if (c == '#') {
        ++pos_;
        if (!at_end(pos_) && (is_ident_char(text_[pos_]) || valid_escape(pos_))) {
            consume_ident_sequence();
            kind = CssTokenKind::Hash;
            body = text_.substr(start + 1, pos_ - start - 1);
        }
    } else if (const CssTokenKind punctuation = punctuation_kind(c);
               punctuation != CssTokenKind::Delim) {
        ++pos_;
        kind = punctuation;
    } else if (is_ascii_digit(c) || ((c == '+' || c == '-' || c == '.') && starts_number(pos_))) {
        consume_number();
        // A unit directly after the digits makes a Dimension whose raw text holds the unit; its
        // body stays empty.
        if (starts_ident(pos_)) {
            consume_ident_sequence();
            kind = CssTokenKind::Dimension;
        } else if (peek(pos_) == '%' && !at_end(pos_)) {
            ++pos_;
            kind = CssTokenKind::Percentage;
        } else {
            kind = CssTokenKind::Number;
        }
    } else if (c == '-' && peek(pos_ + 1) == '-' && peek(pos_ + 2) == '>') {
        pos_ += 3;
        kind = CssTokenKind::Cdc;
    } else if (c == '<' && text_.substr(pos_ + 1).starts_with("!--")) {
        pos_ += 4;
        kind = CssTokenKind::Cdo;
    } else if (c == '@' && starts_ident(pos_ + 1)) {
        ++pos_;
        consume_ident_sequence();
        kind = CssTokenKind::AtKeyword;
        body = text_.substr(start + 1, pos_ - start - 1);
    } else if (starts_ident(pos_)) {
        kind = consume_ident_like(start, body);
    } else {
        // Bytes past ASCII never reach this branch, since they begin identifiers. A backslash
        // before a line break does.
        ++pos_;
    }
    token.kind = kind;
    // Every branch takes at least one byte, so each call makes progress, and the raw texts of all
    // tokens joined give back the whole text.
    token.raw = text_.substr(start, pos_ - start);
    token.body = body;
    return true;
}

std::string_view css_unescaped(std::string_view body, std::string& scratch) {
    // When the body holds no backslash, scratch is left untouched. Otherwise the view returned is
    // valid only while scratch is unchanged.
    if (body.find('\\') == std::string_view::npos) return body;
    scratch.clear();
    scratch.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\') {
            scratch += body[i];
            continue;
        }
        // A lone backslash at the end is dropped.
        if (i + 1 == body.size()) break;
        const char next = body[i + 1];
        if (is_newline(next)) {
            ++i;
            if (next == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
            continue;
        }
        // Only the one escaped byte is copied; the rest of its code point follows as plain bytes.
        if (!is_hex_digit(next)) {
            scratch += next;
            ++i;
            continue;
        }
        std::uint32_t cp = 0;
        std::size_t k = i + 1;
        // k < i + 7 caps the escape at six digits, so cp stays below 2^24 and cannot overflow.
        while (k < body.size() && k < i + 7 && is_hex_digit(body[k]))
            cp = cp * 16 + hex_value(body[k++]);
        // For example, "\110000" is past U+10FFFF and becomes U+FFFD.
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
        append_utf8(scratch, cp);
        if (k < body.size() && is_css_space(body[k])) {
            if (body[k] == '\r' && k + 1 < body.size() && body[k + 1] == '\n') ++k;
            ++k;
        }
        // The loop's ++i then lands on k.
        i = k - 1;
    }
    return scratch;
}

}  // namespace tarnel
