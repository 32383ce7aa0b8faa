// How a virtual PC is put together: processor, adapter, memory sizes, drives,
// devices and the clock. Filled from the host options.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/cpu/cpu.h"

namespace pc {

enum class AdapterKind : uint8_t { kVga, kEga, kCga, kMda, kHercules };

struct DriveMapping {
  char letter = 'C';     // upper case
  std::string hostDir;   // absolute host folder that is the drive's root
};

struct MachineConfig {
  CpuKind cpu = CpuKind::k80386;
  bool fpu = true;
  AdapterKind adapter = AdapterKind::kVga;
  // EGA/VGA only: a monochrome display is attached (the adapter starts in mode 7).
  bool monoDisplay = false;
  // EGA only: its video memory in KB (64, 128 or 256); the VGA always has 256.
  uint16_t egaMemoryKb = 256;
  uint32_t emsKb = 4096;  // 0 = no expanded memory driver
  bool mouse = true;
  std::vector<DriveMapping> drives;  // empty: C: = host current folder
  char currentDrive = 'C';
  // Printer and serial ports: host file (or "|command" is not supported: a path
  // only). Empty means the port is absent / not ready.
  std::array<std::string, 4> lpt;
  std::array<std::string, 4> com;
  // Time: virtual time is deterministic and advances with idling and work;
  // otherwise the host clock drives the timer.
  bool virtualTime = false;
  // Start of the virtual clock as seconds since 1970 (local time); empty = host now.
  std::optional<int64_t> clockStart;
  uint64_t maxTicks = 0;  // 0 = no limit
  // Environment strings handed to the first program (NAME=value).
  std::vector<std::string> environment;
};

}  // namespace pc
