// Port routing for the I/O bus.
#include "pc/cpu/io.h"

#include <algorithm>

namespace pc {

// Routes port accesses through a table with one slot for each of the 65536 ports. Claim and
// Release edit the slots; byte accesses look them up, and wider ones split into bytes.
IoBus::IoBus() : ports_(0x10000) {}

void IoBus::Claim(uint16_t first, uint16_t count, IoDevice* device) {
  // Summed in 32 bits so a range at the top is clipped, not wrapped: FFFEh with count 4 claims two
  // ports.
  const uint32_t end = std::min<uint32_t>(uint32_t(first) + count, 0x10000);
  if (first >= end) return;
  for (uint32_t p = first; p < end; ++p) ports_[p] = device;
  claimedLo_ = std::min<uint32_t>(claimedLo_, first);
  claimedHi_ = std::max(claimedHi_, end);
}

void IoBus::Release(IoDevice* device) {
  for (uint32_t p = claimedLo_; p < claimedHi_; ++p)
    if (ports_[p] == device) ports_[p] = nullptr;
}

uint8_t IoBus::In8(uint16_t port) {
  IoDevice* d = ports_[port];
  return d ? d->In8(port) : 0xFF;
}

void IoBus::Out8(uint16_t port, uint8_t value) {
  if (IoDevice* d = ports_[port]) d->Out8(port, value);
}

uint16_t IoBus::In16(uint16_t port) {
  uint8_t lo = In8(port);
  // The cast wraps the port number, so a word read at FFFFh takes its high byte from port 0.
  return static_cast<uint16_t>(lo | (In8(static_cast<uint16_t>(port + 1)) << 8));
}

void IoBus::Out16(uint16_t port, uint16_t value) {
  Out8(port, static_cast<uint8_t>(value));
  Out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint32_t IoBus::In32(uint16_t port) {
  uint16_t lo = In16(port);
  return lo | (uint32_t(In16(static_cast<uint16_t>(port + 2))) << 16);
}

void IoBus::Out32(uint16_t port, uint32_t value) {
  Out16(port, static_cast<uint16_t>(value));
  Out16(static_cast<uint16_t>(port + 2), static_cast<uint16_t>(value >> 16));
}

}  // namespace pc
