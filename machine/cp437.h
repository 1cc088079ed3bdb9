// CP437, the PC's character set, to and from Unicode: for text on an ordinary terminal, vgaterm's
// text dumps, and typed characters that become key bytes.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>

namespace cp437 {

// The Unicode code point the glyph of a CP437 byte shows (0 shows as a blank).
char32_t ToUnicode(std::uint8_t byte);

// Appends the UTF-8 of a CP437 byte.
void AppendUtf8(std::string& out, std::uint8_t byte);

// The CP437 byte for a code point, or -1 when CP437 has none. ASCII maps to itself; the
// pictures of the control codes map to their bytes 1-31 and 127.
int FromUnicode(char32_t cp);

// Decodes one UTF-8 sequence at the front of `text`: the code point and its length, or
// length 0 for a malformed sequence (overlong forms and surrogates included) or one cut short.
struct Utf8Char {
  char32_t cp = 0;
  std::size_t len = 0;
};
Utf8Char DecodeUtf8(std::string_view text);

// True when `text` is the start of a UTF-8 sequence that more bytes could still complete.
bool Utf8Unfinished(std::string_view text);

}  // namespace cp437
