#pragma once
// Standard Base64 (RFC 4648, section 4): alphabet A-Z a-z 0-9 + /, padded with '=' to a multiple
// of four characters. The decoder is strict: it takes one unbroken line, no white space, padding
// only at the end, and refuses a final group whose unused bits are not zero, so every accepted
// text has exactly one decoding and a damaged payload is noticed rather than written out.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

std::string base64Encode(std::string_view bytes);

// The length of the decoding of a well-formed text (from its length and padding alone); 0 when
// the length is not a multiple of four.
std::size_t base64DecodedSize(std::string_view text);

// Decodes `text` into `out` (replacing its content). Returns false, leaving `out` empty, when the
// text is not well-formed Base64.
bool base64Decode(std::string_view text, std::string& out);
std::optional<std::string> base64Decode(std::string_view text);

// Decodes into a caller's buffer of at least base64DecodedSize(text) bytes; returns the number
// of bytes written, or no value on malformed input (the buffer's content is then unspecified).
std::optional<std::size_t> base64DecodeInto(std::string_view text, unsigned char* out);

}  // namespace engine
