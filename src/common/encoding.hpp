#pragma once
// Byte encodings for data URIs: Base64 (RFC 4648) and percent-encoding (RFC 3986).

#include <string>
#include <string_view>

namespace tarnel {

// Appends the Base64 form of the bytes: standard alphabet ("+" and "/"), "=" padding, no line
// breaks. The empty text appends nothing.
void append_base64(std::string& out, std::string_view bytes);

// Appends the bytes with "%XX" (upper-case hex) for controls, DEL, every byte from 0x80 up and
// the blank and " # % < > [ \ ] ^ ` { | }; every other byte is copied.
void append_percent_encoded(std::string& out, std::string_view bytes);

}  // namespace tarnel
