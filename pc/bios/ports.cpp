// The printer (int 17h) and serial (int 14h) services over the ports that the
// configuration maps to host files. A port the configuration leaves out is
// absent: its address in the data area is 0 and, as on a real BIOS, a call
// for it returns at once with AH as the caller left it.
#include "pc/bios/bda.h"
#include "pc/bios/bios.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr uint8_t kPrinterReady = 0x90;  // not busy, selected
constexpr uint8_t kLineIdle = 0x60;      // transmitter holding and shift registers empty
constexpr uint8_t kModemReady = 0xB0;    // carrier detect, data set ready, clear to send
constexpr uint8_t kTimeOut = 0x80;

}  // namespace

std::ofstream* Bios::PortFile(bool printer, unsigned port) {
  auto& files = printer ? lptFiles_ : comFiles_;
  const std::string& path = printer ? m_.Config().lpt[port] : m_.Config().com[port];
  if (!files[port]) files[port] = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::app);
  return files[port]->good() ? files[port].get() : nullptr;
}

// int 17h: AH=00h print AL, 01h initialise, 02h status; DX = printer 0-3.
void Bios::Int17(Regs& r) {
  const unsigned port = r.DX();
  if (port > 3 || W(static_cast<uint16_t>(bda::kLptPorts + 2 * port)) == 0) return;
  switch (r.AH()) {
    case 0x00:
      if (std::ofstream* f = PortFile(true, port)) {
        f->put(static_cast<char>(r.AL()));
        f->flush();
        r.SetAH(kPrinterReady);
      } else {
        r.SetAH(0x08 | 0x01);  // I/O error, time-out
      }
      return;
    case 0x01:
    case 0x02:
      r.SetAH(kPrinterReady);
      return;
    default:
      return;
  }
}

// int 14h: AH=00h initialise, 01h send AL, 02h receive, 03h status; DX = port 0-3.
// Sent characters go to the mapped file; nothing ever arrives, so a receive
// times out (after the time a real port waits for it).
void Bios::Int14(Regs& r) {
  const unsigned port = r.DX();
  if (port > 3 || W(static_cast<uint16_t>(bda::kComPorts + 2 * port)) == 0) return;
  switch (r.AH()) {
    case 0x00:
    case 0x03:
      r.SetAH(kLineIdle);
      r.SetAL(kModemReady);
      return;
    case 0x01:
      if (std::ofstream* f = PortFile(false, port)) {
        f->put(static_cast<char>(r.AL()));
        f->flush();
        r.SetAH(kLineIdle);
      } else {
        r.SetAH(kTimeOut | kLineIdle);
      }
      return;
    case 0x02:
      m_.Work(55000);  // about one tick of waiting
      r.SetAH(kTimeOut | kLineIdle);
      return;
    default:
      return;
  }
}

}  // namespace pc
