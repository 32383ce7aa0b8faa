// Errors raised by number: the ErrorTrap exception, RaiseError and the
// ErrorMessageTable with the texts the editor and ERR$ show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "interp/traps.h"

namespace zel {
class Interp;
}

namespace zel::engine {

// Raises error n (taken as a signed byte): in a running program to the
// innermost TRY, else once to the ON ERROR procedure, else (and always for a
// stop, -128) to the ErrorTrap.
[[noreturn]] void RaiseError(Interp& z, int n);

// The text of the first ErrorMessageTable record with number n, if any.
std::optional<std::string> ErrorTableText(int16_t n);

// ERR$: the table's text, else the pattern "Error #xxx" with the sign ("-" or
// a blank) in place of the '#' and the magnitude (999 at most) as three digits.
std::string ErrorText(int16_t n);

}  // namespace zel::engine
