// The I/O port bus: devices claim port ranges; unclaimed ports read FFh.
#pragma once

#include <cstdint>

#include "pc/memory/zeroed.h"

namespace pc {

class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual uint8_t In8(uint16_t port) = 0;
  virtual void Out8(uint16_t port, uint8_t value) = 0;
};

class IoBus {
 public:
  IoBus();
  // Ports [first, first+count) go to the device; a later claim replaces an earlier.
  void Claim(uint16_t first, uint16_t count, IoDevice* device);
  void Release(IoDevice* device);

  uint8_t In8(uint16_t port);
  void Out8(uint16_t port, uint8_t value);
  // Wider accesses are consecutive byte accesses, low byte first, as on an
  // 8-bit bus (index/data pairs such as OUT 3C4h, word work this way).
  uint16_t In16(uint16_t port);
  void Out16(uint16_t port, uint16_t value);
  uint32_t In32(uint16_t port);
  void Out32(uint16_t port, uint32_t value);

 private:
  ZeroedArray<IoDevice*> ports_;
  // The ports any claim has reached, [claimedLo_, claimedHi_): Release looks no further.
  uint32_t claimedLo_ = 0x10000;
  uint32_t claimedHi_ = 0;
};

}  // namespace pc
