// The string core of compiled programs as far as the local string frames need
// it: heap entries with back-pointers, the `TemporaryDescriptorTable`, and
// assignment. A stand-in heap of one 32 KB block without a collector; the
// routines keep the names and record formats of the full heap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/types.h"

namespace runtime {

class Runtime;

inline constexpr uint16_t kMaxStringLength = 32760;

// `InitList` routine: allocates the first heap block (nothing is set when DOS
// refuses it; a later allocation then raises 8).
void StringHeapInit(Runtime& rt);

// Heap core.
pc::FarPtr TempStringAlloc(Runtime& rt, uint16_t n);
void TempStringRelease(Runtime& rt, pc::FarPtr descriptor);
void ResizeStringSpace(Runtime& rt, pc::FarPtr descriptor, uint16_t n);
bool IsTemporary(const Runtime& rt, pc::FarPtr descriptor);

// Assignment: a temporary source hands its entry over; any other is copied.
void AssignStringSlot(Runtime& rt, pc::FarPtr target, pc::FarPtr source);
void AssignString(Runtime& rt, uint16_t variable, pc::FarPtr source);  // data-segment descriptor
void AssignLocalString(Runtime& rt, uint16_t slot, pc::FarPtr source);

// Temporaries from text of the program (its literals are host strings).
pc::FarPtr TempFromCodeLiteral(Runtime& rt, std::string_view text);
pc::FarPtr EmptyTemp(Runtime& rt);

// `LEN`: the length; the operand is released.
int32_t StringLength(Runtime& rt, pc::FarPtr descriptor);
// The characters of a string, for C++ code of the program (nothing is released).
std::string StringText(const Runtime& rt, pc::FarPtr descriptor);

}  // namespace runtime
