// Code page 437 as Unicode: the one table the terminal display, the screen dump,
// the key script reader and the host file names share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The glyph a CP437 character shows on a PC screen, as a Unicode code point.
// 00h shows as a blank (U+0020), 7Fh is the house (U+2302), FFh the no-break space.
char32_t Cp437ToUnicode(uint8_t c);
// The same glyph as UTF-8.
std::string Cp437ToUtf8(uint8_t c);
// The CP437 character showing a code point; none when the page has no such glyph.
// ASCII maps to itself (U+0000-007E), so control characters give their own code.
std::optional<uint8_t> UnicodeToCp437(char32_t u);

void AppendUtf8(std::string& out, char32_t u);
// Decodes one UTF-8 sequence at the front of text: the code point and its length
// in bytes. An invalid or cut-off sequence gives length 0.
struct Utf8Char {
  char32_t code = 0;
  size_t length = 0;
};
Utf8Char DecodeUtf8(std::string_view text);

}  // namespace pc
