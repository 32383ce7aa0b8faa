// The two random generators, the register image with INTR, CALL, C: and P:,
// the direct DOS and BIOS services of the engine (directory search, KEYGET,
// KEYTEST) and the dialect's DOS memory blocks (MALLOC, MFREE, MSHRINK).
#pragma once

#include <array>
#include <cstdint>

#include "pc/machine.h"

namespace zel {
class Interp;
}

namespace zel::engine {

class Engine;

void RegisterSystemCallHandlers(Engine& e);

// The register values INTR and CALL load before and store after the call: the
// 32-bit slots EAX ... EFLAGS, then the 16-bit segment registers (each in the
// low half of its slot). The 8-bit registers are bytes of the first four.
namespace reg {
enum Slot : uint8_t { kEax, kEbx, kEcx, kEdx, kEsi, kEdi, kEbp, kEsp, kEip, kEflags, kCs, kDs, kEs, kSs, kFs, kGs };
inline constexpr unsigned kSlots = 16;
}  // namespace reg

struct SystemState {
  uint64_t rnd = 0x330E;       // 48 bits
  uint32_t rand = 0x14D;
  std::array<uint32_t, reg::kSlots> image{};
};

// RANDOMIZE n: both generators seeded from n, or from the BIOS tick count
// (40:6Ch) when n is 0. Every fresh run does this with 0.
void Randomize(Interp& z, uint32_t n);
// The next RND value (a double in [0, 1)) and the next RAND(n) value.
double NextRnd(SystemState& s);
uint16_t NextRand(SystemState& s, uint16_t n);

}  // namespace zel::engine
