#pragma once

#include <string>
#include <string_view>

// UTF-8 <-> code points for the engine's name rules, which count characters.
namespace utf8 {

// Strict decoding: throws std::invalid_argument on malformed input
// (overlong forms, surrogates, values past U+10FFFF, truncated sequences).
std::u32string decode(std::string_view bytes);
// Lenient decoding for texts that came from our own callers: each invalid byte
// stands for itself as one U+FFFD-free code point (its Latin-1 value).
std::u32string decode_lenient(std::string_view bytes);
bool is_valid(std::string_view bytes);
std::string encode(std::u32string_view text);
std::string encode(char32_t c);

// Simple upper-case mapping (Latin, Greek, Cyrillic, Armenian, full-width Latin).
char32_t to_upper(char32_t c);
std::u32string to_upper(std::u32string_view text);

// The longest prefix of `bytes` of at most `max_bytes` bytes that ends on a
// character boundary.
std::string_view cut_at_boundary(std::string_view bytes, std::size_t max_bytes);

// How many UTF-16 code units `text` takes: two for a character past U+FFFF.
std::size_t utf16_units(std::u32string_view text);

// UTF-16 big-endian (no byte-order mark) from and to UTF-8; strict.
std::string from_utf16be(std::string_view bytes);
std::string to_utf16be(std::string_view utf8_text);
// Latin-1 bytes to UTF-8.
std::string from_latin1(std::string_view bytes);

} // namespace utf8
