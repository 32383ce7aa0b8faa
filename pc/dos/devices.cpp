// DOS character devices over the BIOS services.
#include "pc/dos/devices.h"

#include <array>

#include "pc/cpu/regs.h"
#include "pc/dos/dos.h"
#include "pc/dos/host_fs.h"
#include "pc/machine.h"

namespace pc {

namespace {

// Device information words of IOCTL 4400h: bit 7 device, bit 6 not at end of
// file, bit 4 fast console output, bits 0/1 standard input/output, bit 2 NUL,
// bit 3 clock; the high byte comes from the device's attribute word.
constexpr uint16_t kInfoCon = 0x80D3;
constexpr uint16_t kInfoNul = 0x80C4;
constexpr uint16_t kInfoClock = 0x80C8;
constexpr uint16_t kInfoPrinter = 0xA0C0;
constexpr uint16_t kInfoSerial = 0x80C0;

// Names must be stored in upper case, since the lookup folds only the caller's text. AUX and COM1
// share serial port 0, as PRN and LPT1 share printer port 0.
struct DeviceRow {
  const char* name;
  DeviceKind kind;
  uint8_t port;
  uint16_t info;
};

constexpr std::array<DeviceRow, 13> kDevices = {{
    {"CON", DeviceKind::kCon, 0, kInfoCon},
    {"AUX", DeviceKind::kSerial, 0, kInfoSerial},
    {"PRN", DeviceKind::kPrinter, 0, kInfoPrinter},
    {"NUL", DeviceKind::kNul, 0, kInfoNul},
    {"CLOCK$", DeviceKind::kClock, 0, kInfoClock},
    {"LPT1", DeviceKind::kPrinter, 0, kInfoPrinter},
    {"LPT2", DeviceKind::kPrinter, 1, kInfoPrinter},
    {"LPT3", DeviceKind::kPrinter, 2, kInfoPrinter},
    {"LPT4", DeviceKind::kPrinter, 3, kInfoPrinter},
    {"COM1", DeviceKind::kSerial, 0, kInfoSerial},
    {"COM2", DeviceKind::kSerial, 1, kInfoSerial},
    {"COM3", DeviceKind::kSerial, 2, kInfoSerial},
    {"COM4", DeviceKind::kSerial, 3, kInfoSerial},
}};

// Printer status bits that mean the character was not printed: time-out,
// I/O error, out of paper.
constexpr uint8_t kPrinterFailBits = 0x29;
// The critical-error codes of int 24h (DI) for character devices.
constexpr uint8_t kCritPaperOut = 0x09;
constexpr uint8_t kCritWriteFault = 0x0A;
constexpr uint8_t kCritReadFault = 0x0B;
// A handler that keeps answering "retry" is given up on after this many tries.
constexpr int kMaxRetries = 1000;

// Counts days from 1970-01-01 in the Gregorian calendar. The year is shifted to begin in March, so
// the leap day falls at its end and month lengths follow one formula. For 1980-01-01, y becomes
// 1979, era 4, yoe 379, doy 306 and doe 138732, giving 584388 + 138732 - 719468 = 3652.
int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

// Drops one trailing colon, then cuts at the first dot, so "con.txt" and "CON:" both find CON. An
// empty name matches no row, as lengths must be equal.
std::optional<Device> DeviceFromName(std::string_view component) {
  if (!component.empty() && component.back() == ':') component.remove_suffix(1);
  size_t dot = component.find('.');
  std::string_view base = component.substr(0, dot);
  for (const DeviceRow& row : kDevices) {
    std::string_view name = row.name;
    if (name.size() != base.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) same = DosUpper(uint8_t(base[i])) == uint8_t(name[i]);
    if (same) return Device{row.kind, row.port, row.name, row.info};
  }
  return std::nullopt;
}

// Waits in the BIOS until a key arrives; the character is in the low byte and the scan code in the
// high byte.
uint16_t DeviceIo::ReadKey() {
  Regs r;
  r.SetAH(0x00);
  m_.Int(0x16, r);
  return r.AX();
}

bool DeviceIo::AskCritical(const Device& d, uint8_t code, bool writing, bool& ignored) {
  (void)d;
  ignored = false;
  Regs r;
  // Bit 7: not a disk; bits 3-5: fail, retry and ignore are allowed.
  r.SetAH(uint8_t(0x80 | 0x38 | (writing ? 0x01 : 0x00)));
  // Presets "fail", so a handler that leaves AL alone ends the call with an error.
  r.SetAL(0x03);
  r.SetDI(code);
  m_.Int(0x24, r);
  switch (r.AL()) {
    case 0:
      ignored = true;
      return false;
    case 1:
      return true;
    default:  // abort is served as fail: the caller gets error 53h
      return false;
  }
}

// NUL and printers succeed with got at 0, which a caller sees as end of file.
uint16_t DeviceIo::Read(const Device& d, bool raw, FarPtr dst, uint16_t n, uint16_t& got) {
  Memory& mem = m_.Mem();
  got = 0;
  switch (d.kind) {
    case DeviceKind::kNul:
    case DeviceKind::kPrinter:
      return 0;
    case DeviceKind::kClock: {
      Regs date;
      date.SetAH(0x2A);
      m_.Int(0x21, date);
      Regs time;
      time.SetAH(0x2C);
      m_.Int(0x21, time);
      int64_t days = DaysFromCivil(date.CX(), date.DH(), date.DL()) - DaysFromCivil(1980, 1, 1);
      // The record holds days since 1980 low byte first, then minutes, hours, hundredths and
      // seconds. 1980-01-02 at 13:45:30.00 gives 01 00 2D 0D 00 1E. A short read truncates it, and
      // the next read starts again at the first byte.
      std::array<uint8_t, 6> rec = {uint8_t(days), uint8_t(days >> 8), time.CL(),
                                    time.CH(),     time.DL(),          time.DH()};
      for (; got < n && got < rec.size(); ++got) mem.Write8(dst + got, rec[got]);
      return 0;
    }
    case DeviceKind::kSerial:
      for (; got < n; ++got) {
        // The retry count starts afresh for each byte.
        int tries = 0;
        for (;;) {
          Regs r;
          r.SetAH(0x02);
          r.SetDX(d.port);
          m_.Int(0x14, r);
          if (!(r.AH() & 0x80)) {
            mem.Write8(dst + got, r.AL());
            break;
          }
          bool ignored = false;
          if (AskCritical(d, kCritReadFault, false, ignored) && ++tries < kMaxRetries) continue;
          // Ignore ends the read early but successfully, because there is no byte to store; got
          // keeps those already received.
          if (ignored) return 0;
          return doserr::kFailOnInt24;
        }
      }
      return 0;
    case DeviceKind::kCon:
      break;
  }
  if (raw) {
    for (; got < n; ++got) {
      uint8_t b;
      if (pendingScan_ >= 0) {
        b = uint8_t(pendingScan_);
        pendingScan_ = -1;
      } else {
        uint16_t key = ReadKey();
        b = Lo(key);
        // An extended key yields two bytes, 00 and then its scan code. If n runs out between them,
        // the scan code waits here for the next raw read.
        if (b == 0) pendingScan_ = Hi(key);
      }
      mem.Write8(dst + got, b);
    }
    return 0;
  }
  // A new line is requested only once the last is used up. Typing DIR makes five bytes with CR LF,
  // so reads of two return "DI", "R" with CR, then LF.
  if (conPos_ >= conLine_.size()) {
    conLine_ = dos_.ReadConsoleLine(126);
    conPos_ = 0;
    size_t z = conLine_.find('\x1A');
    if (z != std::string::npos) conLine_.resize(z);
    // Ctrl-Z cuts the line where it stands. As the first character it gives a read of 0 bytes;
    // later on, the text before it is still delivered with CR LF.
    bool endOfInput = z == 0;
    // Function 0Ah echoes the CR; a handle read moves to the next line too.
    Regs r;
    r.SetAL(0x0A);
    m_.Int(0x29, r);
    if (endOfInput) {
      conLine_.clear();
      return 0;
    }
    conLine_ += "\r\n";
  }
  while (got < n && conPos_ < conLine_.size()) mem.Write8(dst + got++, uint8_t(conLine_[conPos_++]));
  return 0;
}

uint16_t DeviceIo::Write(const Device& d, bool raw, FarPtr src, uint16_t n, uint16_t& put) {
  (void)raw;
  Memory& mem = m_.Mem();
  put = 0;
  switch (d.kind) {
    case DeviceKind::kNul:
    case DeviceKind::kClock:
      // The data is discarded but reported as fully written.
      put = n;
      return 0;
    case DeviceKind::kCon:
      for (; put < n; ++put) {
        Regs r;
        r.SetAL(mem.Read8(src + put));
        m_.Int(0x29, r);
      }
      return 0;
    case DeviceKind::kPrinter:
    case DeviceKind::kSerial:
      for (; put < n; ++put) {
        int tries = 0;
        for (;;) {
          // Registers are rebuilt for every try, since the BIOS call returns its status in AH over
          // the function number.
          Regs r;
          r.SetAH(d.kind == DeviceKind::kPrinter ? 0x00 : 0x01);
          r.SetAL(mem.Read8(src + put));
          r.SetDX(d.port);
          m_.Int(d.kind == DeviceKind::kPrinter ? 0x17 : 0x14, r);
          bool failed = d.kind == DeviceKind::kPrinter ? (r.AH() & kPrinterFailBits) != 0
                                                       : (r.AH() & 0x80) != 0;
          if (!failed) break;
          uint8_t code = (d.kind == DeviceKind::kPrinter && (r.AH() & 0x20)) ? kCritPaperOut
                                                                              : kCritWriteFault;
          bool ignored = false;
          if (AskCritical(d, code, true, ignored) && ++tries < kMaxRetries) continue;
          // Unlike in a read, ignore skips just this byte: put still counts it and the loop goes
          // on.
          if (ignored) break;
          return doserr::kFailOnInt24;
        }
      }
      return 0;
  }
  return 0;
}

bool DeviceIo::InputReady(const Device& d) {
  switch (d.kind) {
    case DeviceKind::kCon: {
      if (conPos_ < conLine_.size() || pendingScan_ >= 0) return true;
      Regs r;
      r.SetAH(0x01);
      // Zero set means no key, so a handler that does not touch the flag reports nothing waiting.
      r.SetZero(true);
      m_.Int(0x16, r);
      return !r.Zero();
    }
    case DeviceKind::kSerial: {
      Regs r;
      r.SetAH(0x03);
      r.SetDX(d.port);
      m_.Int(0x14, r);
      // Line status bit 0: a received byte is waiting.
      return (r.AH() & 0x01) != 0;
    }
    case DeviceKind::kClock:
      return true;
    case DeviceKind::kNul:
    case DeviceKind::kPrinter:
      return false;
  }
  return false;
}

bool DeviceIo::OutputReady(const Device& d) {
  switch (d.kind) {
    case DeviceKind::kPrinter: {
      Regs r;
      r.SetAH(0x02);
      r.SetDX(d.port);
      m_.Int(0x17, r);
      // Ready needs the not-busy bit and no failure bit: status 90h passes, B0h fails on out of
      // paper.
      return (r.AH() & 0x80) && !(r.AH() & kPrinterFailBits);
    }
    case DeviceKind::kSerial: {
      Regs r;
      r.SetAH(0x03);
      r.SetDX(d.port);
      m_.Int(0x14, r);
      // Line status bit 5: the transmit holding register can take another byte.
      return (r.AH() & 0x20) != 0;
    }
    default:
      return true;
  }
}

}  // namespace pc
