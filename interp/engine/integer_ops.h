// The integer operators' results for the line optimiser's constant folding:
// one definition shared with the engine's handlers.
#pragma once

#include <cstdint>
#include <optional>

namespace zel::engine {

// The result of the integer operator token (a below, b on top) as the engine
// computes it, for the tokens two constants fold through (the logical, add,
// subtract, shift, rotate and bit operators); none for every other token.
std::optional<int32_t> FoldIntegerToken(uint16_t token, int32_t a, int32_t b);

}  // namespace zel::engine
