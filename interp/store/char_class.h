// Character tests of the line checker: blanks, the letters names and word
// operators are made of, and CompareCharNoCase of the keyword and name lookups.
#pragma once

namespace zel::store {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetterOrDigit(char c) { return IsLetter(c) || IsDigit(c); }
constexpr bool IsNameChar(char c) { return IsLetterOrDigit(c) || c == '_'; }

// a-z folded to A-Z; everything else unchanged (ExpectWord's comparison).
constexpr char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Bit 5 cleared in every character from 60h on: so { matches [, | matches \,
// ~ matches ^, a backquote matches @, DEL matches _, and extended characters
// that differ only in bit 5 match.
constexpr unsigned char FoldNoCase(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 0x60 ? static_cast<unsigned char>(u & 0xDF) : u;
}
constexpr bool CompareCharNoCase(char a, char b) { return FoldNoCase(a) == FoldNoCase(b); }

// The function lookup's "letter": from A on, with an upper-case form at most Z.
constexpr bool IsKeywordLetter(char c) {
  return static_cast<unsigned char>(c) >= 'A' && FoldNoCase(c) <= 'Z';
}

}  // namespace zel::store
