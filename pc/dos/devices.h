// DOS character devices: CON, AUX, PRN, NUL, CLOCK$, LPT1-4 and COM1-4, found by
// name in any directory, and their input and output through the BIOS services
// (int 29h and int 16h for the console, int 17h printers, int 14h serial ports).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/types.h"

namespace pc {

class Machine;
class Dos;

enum class DeviceKind : uint8_t { kCon, kNul, kClock, kPrinter, kSerial };

struct Device {
  DeviceKind kind = DeviceKind::kNul;
  uint8_t port = 0;     // printer or serial port 0..3
  const char* name = "";
  // The device information word of IOCTL 4400h (bit 7 device; bit 5 raw is
  // added per open file).
  uint16_t info = 0;
};

// The device a final path component names: the base name before any
// extension, without a trailing colon, without regard to case.
std::optional<Device> DeviceFromName(std::string_view component);

class DeviceIo {
 public:
  DeviceIo(Machine& m, Dos& dos) : m_(m), dos_(dos) {}

  // Reads up to n bytes into virtual memory; returns 0 or a DOS error, the
  // count in got. CON cooked reads a line (with CR LF) and hands it out over
  // as many reads as it takes; raw reads n keys.
  uint16_t Read(const Device& d, bool raw, FarPtr dst, uint16_t n, uint16_t& got);
  uint16_t Write(const Device& d, bool raw, FarPtr src, uint16_t n, uint16_t& put);
  // IOCTL 4406h/4407h.
  bool InputReady(const Device& d);
  bool OutputReady(const Device& d);

 private:
  // Asks the critical-error handler (int 24h) about a device error: true to
  // retry, false to fail; ignore counts as success through ignored.
  bool AskCritical(const Device& d, uint8_t code, bool writing, bool& ignored);
  uint16_t ReadKey();

  Machine& m_;
  Dos& dos_;
  std::string conLine_;   // the cooked console line not yet handed out
  size_t conPos_ = 0;
  int pendingScan_ = -1;  // second byte of an extended key in raw mode
};

}  // namespace pc
