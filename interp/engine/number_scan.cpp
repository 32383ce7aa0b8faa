// ParseNumberText: the radix forms and the hand-over to ParseDecimalNumber.
#include "interp/engine/number_scan.h"

#include "interp/engine/number_text.h"

namespace zel::engine {

namespace {

// A character that is no digit gives 99, above each radix used here, so the caller's single
// comparison ends the scan for letters, punctuation and digits too large for the radix alike.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// Digits of the radix from text[i]; false when there is none.
bool ScanRadix(std::string_view text, size_t i, unsigned radix, NumberText& r) {
  uint32_t v = 0;
  size_t start = i;
  while (i < text.size()) {
    int d = DigitValue(text[i]);
    if (d >= static_cast<int>(radix)) break;
    // Tested before the digit is taken: with bit 31 set, doubling would lose it. Leading zeros
    // leave v at 0 and so don't count.
    if (radix == 2 && (v & 0x80000000u) != 0) break;  // a 33rd significant digit
    v = v * radix + static_cast<uint32_t>(d);
    ++i;
    if (radix == 16 && v >= 0x10000000u) break;  // the eighth significant digit
    // 20000000h times 8 no longer fits 32 bits. &O37777777777 still passes, as its first ten
    // digits give 1FFFFFFFh and the eleventh makes FFFFFFFFh.
    if (radix == 8 && v >= 0x20000000u) break;
  }
  if (i == start) return false;
  r.length = i;
  r.radix = true;
  // A value with bit 31 set turns negative: $FFFFFFFF is -1.
  r.value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

NumberText ParseNumberText(std::string_view text) {
  NumberText r;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i >= text.size()) return r;
  const char c = text[i];
  if (c == '$' || c == '%' || c == '&') {
    // A bare & without a radix letter also means hexadecimal, so &1F is 31.
    unsigned radix = c == '%' ? 2 : 16;
    size_t from = i + 1;
    if (c == '&' && from < text.size()) {
      switch (text[from]) {
        case 'H': case 'h': radix = 16; ++from; break;
        case 'X': case 'x': radix = 2; ++from; break;
        case 'O': case 'o': case 'Q': case 'q': radix = 8; ++from; break;
        default: break;
      }
    }
    if (!ScanRadix(text, from, radix, r)) return NumberText{};
    return r;
  }
  DecimalNumber d = ParseDecimalNumber(text.substr(i));
  if (d.length == 0) return r;
  r.length = i + d.length;
  r.bits = d.bits;
  return r;
}

}  // namespace zel::engine
