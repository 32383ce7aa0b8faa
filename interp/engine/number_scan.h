// ParseNumberText: a number at the start of a text, in the radix forms ($, %,
// &H, &X, &O, &Q) as a 32-bit integer or in decimal as a double (READ, VAL).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zel::engine {

struct NumberText {
  size_t length = 0;   // characters used, leading blanks included; 0: no number
  bool radix = false;  // true: value holds the number; false: bits does
  int32_t value = 0;
  uint64_t bits = 0;   // the IEEE double of a decimal number
};

// Blanks (20h) are skipped first. Radix digits accumulate into 32 bits and
// stop at the first character that is not a digit of the radix, or once the
// value cannot take another digit; a prefix without digits is no number.
NumberText ParseNumberText(std::string_view text);

}  // namespace zel::engine
