// The string functions and string statements of the engine: substrings,
// searches, case, padding, radix and decimal text, packing (MKI$/CVI and kin),
// VAL, the direct print forms, MID$ as a statement and the text at an address.
#pragma once

namespace zel::engine {

class Engine;

void RegisterStringFunctionHandlers(Engine& e);

// ZTRIM$(a$), called as system function 14: the part of a$ before its first
// zero byte.
void ZtrimFunction(Engine& e);

}  // namespace zel::engine
