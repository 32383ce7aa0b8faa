// ParseDecimalNumber: decimal number text to an IEEE double by the system's own
// algorithm (digits as a 64-bit integer, scaled by ten in 10-byte extended
// arithmetic, rounded once to a double), shared by literals, VAL, INPUT and READ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zel::engine {

struct DecimalNumber {
  uint64_t bits = 0;   // the IEEE double
  size_t length = 0;   // characters used; 0 when the text is no number
  double Value() const;
};

// Reads an optional sign, digits with an optional point and fraction digits,
// and an optional exponent (E, e, D or d, an optional sign, digits) from the
// start of text. No digit, an exponent above 1000 or a result beyond the double
// range make the text no number; a result below the double range is 0.
DecimalNumber ParseDecimalNumber(std::string_view text);

}  // namespace zel::engine
