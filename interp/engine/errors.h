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

// Raises error n (taken as a signed byte). Without a running program (and until
// the engine's TRY and ON ERROR exist) it goes straight to the ErrorTrap.
[[noreturn]] void RaiseError(Interp& z, int n);

// The text of the first ErrorMessageTable record with number n, if any.
std::optional<std::string> ErrorTableText(int16_t n);

}  // namespace zel::engine
