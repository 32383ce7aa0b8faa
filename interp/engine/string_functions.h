// The string functions and string statements of the engine: substrings,
// searches, case, padding, radix and decimal text, packing (MKI$/CVI and kin),
// VAL, the direct print forms, MID$ as a statement and the text at an address.
#pragma once

#include <cstddef>
#include <string>

namespace zel::engine {

class Engine;

void RegisterStringFunctionHandlers(Engine& e);

// ZTRIM$(a$), called as system function 14: the part of a$ before its first
// zero byte.
void ZtrimFunction(Engine& e);

// The text of the string operand on top of the stack, cut to limit
// characters; the operand is released.
std::string PopOperandText(Engine& e, size_t limit);

}  // namespace zel::engine
